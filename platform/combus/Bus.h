#pragma once
// The object layer between programs, over the D-Bus session bus.
//
// A program that serves classes owns one bus name per class ("org.korvane.lumetrik.Class_"
// followed by the CLSID's hexadecimal digits) and answers on object paths: "/com/Class_<hex>"
// is the class object, "/com/Object_<n>" an object it handed out. A dispatch call is a
// method call "Invoke" of the interface "org.korvane.lumetrik.COM" carrying the DISPID, the
// flags, the arguments as D-Bus variants and the named DISPIDs; it answers the result, the
// by-reference arguments and the callee's success code (so S_FALSE, "no value", reaches the
// caller; a reply without it counts as S_OK). VT_I2 travels as int16, VT_I4 int32, VT_R8
// double, VT_BOOL true (-1) and false (0) boolean, VT_BSTR string, VT_UI1 byte, VT_UI2
// uint16, VT_UI4 uint32, VT_I8 int64, VT_UI8 uint64, one-dimensional zero-based arrays as
// D-Bus arrays (bytes as "ay", variants as "av"); every other value (VT_EMPTY, VT_NULL,
// VT_ERROR, VT_R4, VT_DATE, VT_CY, VT_I1, a VT_BOOL of another value, objects, references,
// other arrays) as the marked struct (q vartype, v payload). An
// object is the struct (s bus name, o path). Failures are the D-Bus error
// "org.korvane.lumetrik.COM.Error" with the description followed by the HRESULT, the
// source, the help file, the help context, the argument index and the scode.
//
// Each object reference a program receives counts one reference for it on the server;
// the server drops them when the program releases its proxy or when its bus connection
// ends. Creation starts the registered LocalServer32 program with "-Embedding" when no
// program owns the class's name, and waits for the name.
//
// The thread that calls Initialize (the program's main thread, which runs the Qt event
// loop) is the serving apartment: incoming calls are served between its other events and
// while it waits for the answer to its own outgoing calls (nested, last in first out).

#include <functional>
#include <string>

#include "platform/com/Activation.h"

namespace platform::combus {

using platform::com::HRESULT;

inline constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

// Connects to the session bus and installs the transport. Needs a QCoreApplication on
// the calling thread. S_FALSE when already done; CO_E_SERVER_EXEC_FAILURE without a bus.
HRESULT Initialize();
// Withdraws published classes, drops every exported object and removes the transport.
void Shutdown();

// True when the command line holds "-Embedding"/"/Embedding" or "-Automation"/"/Automation"
// (case-insensitive): the program was started by the object layer.
bool StartedByCom(int argc, char** argv);

std::string ClassBusName(const platform::com::CLSID& clsid);

// Time limit of the calls through one proxy (milliseconds; kNoTimeLimit for calls that
// wait for a person). E_INVALIDARG when the object is not a bus proxy.
HRESULT SetCallTimeout(platform::com::IUnknown* proxy, uint32_t milliseconds);
// The limit new proxies start with (initially 60 s) and the wait for a started server.
void SetDefaultCallTimeout(uint32_t milliseconds);
void SetActivationTimeout(uint32_t milliseconds);

// Objects this program has handed out and that some client still holds.
size_t ExportedObjectCount();
// Called on the serving thread each time the count falls to zero (the last client let go
// of its last object, or ended without letting go), after those objects were released.
// A program started by the object layer ends there. Null removes it.
void SetExportsEmptyCallback(std::function<void()> callback);

// The program whose call the calling thread is serving: its bus name, its process id
// and its executable (empty or 0 outside a served call). The session bus admits only
// the same user, so a server can take these as the caller's identity.
std::string CurrentCaller();
uint32_t CurrentCallerProcessId();
std::string CurrentCallerExecutable();

} // namespace platform::combus
