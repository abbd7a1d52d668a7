#pragma once
// The plans screens' start-up: what the chat screen reaches of them through
// its opener slots.
class ZVPlansScreens {
  public:
    static void install();
};
