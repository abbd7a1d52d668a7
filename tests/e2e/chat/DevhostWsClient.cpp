// The host's own blocking WebSocket test client, built into this executable
// too (its source lives with the host's tests, which build another
// executable). Its internals use an anonymous namespace, which GCC flags
// once the file is included rather than compiled on its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#include "tests/devhost/WsClient.cpp"
#pragma GCC diagnostic pop
