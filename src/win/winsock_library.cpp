#include "win/winsock_library.h"

#include "win/system_dll.h"

const WinsockFunctions& Winsock() {
    static const WinsockFunctions functions = [] {
        static const SystemDll dll("ws2_32.dll");
        WinsockFunctions f{};
        dll.Get(f.WSAStartup, "WSAStartup");
        dll.Get(f.WSACleanup, "WSACleanup");
        dll.Get(f.WSAGetLastError, "WSAGetLastError");
        dll.Get(f.WSACreateEvent, "WSACreateEvent");
        dll.Get(f.WSACloseEvent, "WSACloseEvent");
        dll.Get(f.WSAEventSelect, "WSAEventSelect");
        dll.Get(f.WSAEnumNetworkEvents, "WSAEnumNetworkEvents");
        dll.Get(f.getaddrinfo, "getaddrinfo");
        dll.Get(f.freeaddrinfo, "freeaddrinfo");
        dll.Get(f.socket, "socket");
        dll.Get(f.setsockopt, "setsockopt");
        dll.Get(f.connect, "connect");
        dll.Get(f.bind, "bind");
        dll.Get(f.getsockname, "getsockname");
        dll.Get(f.send, "send");
        dll.Get(f.recv, "recv");
        dll.Get(f.closesocket, "closesocket");
        return f;
    }();
    return functions;
}
