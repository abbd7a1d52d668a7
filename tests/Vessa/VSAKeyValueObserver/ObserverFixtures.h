#pragma once
// An object with observable properties, for the observer tests.
#include <any>
#include <cstdint>
#include <string>

#include "Core/NSObject.h"

class Watched : public NSObject {
    PF_CLASS(Watched, NSObject)
  public:
    void setName(std::string v) { kvoSet("name", name_, std::move(v)); }
    void setAge(int64_t v) { kvoSet("age", age_, v); }

  private:
    std::string name_;
    int64_t age_ = 0;
};
