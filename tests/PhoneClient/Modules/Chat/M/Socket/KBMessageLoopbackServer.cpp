// The WebSocket kit's loopback test server, compiled into this test
// executable too (its source lives with the kit's tests, which build a
// different executable). Its internals use an anonymous namespace, which
// GCC flags once the file is included rather than compiled on its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#include "platform/Kits/WebSocket/LoopbackWebSocketServer.cpp"
#pragma GCC diagnostic pop
