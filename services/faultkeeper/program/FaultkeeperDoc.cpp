/*
 * Turns automation calls into work on a client record: the table maps a DISPID to a handler that
 * converts the arguments, calls m_Client or a pop-up method and stores the result. Pop-ups take
 * their text from m_Client, queue a log line in the core and then call the installed box function.
 * The core and both box functions are shared by the documents, so SetCore must run before the
 * first document is constructed.
 */
#include "services/faultkeeper/program/FaultkeeperDoc.h"

#include "platform/combus/Bus.h"
#include "platform/crt/Format.h"

namespace Faultkeeper {

using namespace platform::com;

namespace {

// Borrowed and not deleted here. The core must outlive the documents' calls, because the pop-ups
// read this pointer again each time.
CFaultkeeperCore* g_core = nullptr;
SyncBoxFunction g_syncBox;
AsyncBoxFunction g_asyncBox;

CFaultkeeperCore& Core() {
    return *g_core;
}

// Reads five consecutive strings. With first = 2, as in WriteEventLogP, in[0] to in[4] come from
// arguments 2 to 6.
Inserts InsertsFrom(DispArgs& a, size_t first) {
    Inserts in;
    for (size_t i = 0; i < 5; ++i)
        in[i] = a.Utf8(first + i);
    return in;
}

HRESULT TextResult(Variant& r, const std::string& text) {
    r = Variant(text);
    return S_OK;
}

// Keeps what stands before the last slash: "/opt/app/bin/tool" gives "/opt/app/bin". A name
// without a slash gives an empty string.
std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Filled during static initialisation, so Table() must not be called before that: it copies these
// entries just once.
const std::vector<Param> kFiveInserts = {{"Insert1", VT_BSTR},
                                         {"Insert2", VT_BSTR},
                                         {"Insert3", VT_BSTR},
                                         {"Insert4", VT_BSTR},
                                         {"Insert5", VT_BSTR}};

// The inserts go behind the method's own parameters, so a handler's InsertsFrom offset must equal
// the length of head: four parameters in PopUpSyncP, offset 4.
std::vector<Param> With(std::vector<Param> head, bool inserts) {
    if (inserts)
        head.insert(head.end(), kFiveInserts.begin(), kFiveInserts.end());
    return head;
}

} // namespace

CFaultkeeperDoc::CFaultkeeperDoc() : m_Client(Core()) {}

CFaultkeeperDoc::~CFaultkeeperDoc() = default;

void CFaultkeeperDoc::SetCore(CFaultkeeperCore* core) {
    g_core = core;
}

void CFaultkeeperDoc::SetBoxes(SyncBoxFunction sync, AsyncBoxFunction async) {
    g_syncBox = std::move(sync);
    g_asyncBox = std::move(async);
}

// The cast picks the IDispatch subobject before the type is lost in void*; a plain this could be a
// different address. Other identifiers are left to the base class.
void* CFaultkeeperDoc::FindInterface(const IID& iid) {
    // The dispatch interface also answers to the interface's own identifier.
    if (iid == IID_IFaultkeeper)
        return static_cast<IDispatch*>(this);
    return ComObject::FindInterface(iid);
}

std::string CFaultkeeperDoc::BoxText(const std::string& text, uint32_t code) {
    return platform::crt::Format("%s\nErrorNumber:0x%08X", text, code);
}

// A severity of 1 to 3 wins over the one in the code; other values, 0 included, fall back to
// SeverityOf. Severity 2 with type 4 makes 0x30 | 0x4 | 0x50000 = 0x50034.
uint32_t CFaultkeeperDoc::BoxStyle(uint32_t code, int32_t severity, uint32_t type) {
    int32_t s = (severity >= 1 && severity <= 3) ? severity : SeverityOf(code);
    uint32_t icon = s == 2 ? 0x30u : s == 3 ? 0x10u : 0x40u;
    return icon | type | 0x50000u;
}

int16_t CFaultkeeperDoc::PopUpSync(uint32_t code, int32_t severity, int16_t type,
                                   const Inserts& inserts) {
    std::string text = m_Client.GetMessageTextP(code, inserts);
    // Queued before the box opens, as the box call returns only with the pressed button. The
    // severity is logged as passed, not as BoxStyle normalises it, and the line is queued even
    // when no box follows and the answer is 0.
    Core().QueueLogLine(true, severity, m_Client.ClientName(), code, text);
    if (text.empty() || !g_syncBox)
        return 0;
    // Going through uint16_t prevents sign extension: a type of -1 becomes 0xFFFF, not 0xFFFFFFFF,
    // and leaves the upper half of the style alone.
    return g_syncBox(BoxStyle(code, severity, static_cast<uint16_t>(type)), BoxText(text, code),
                     m_Client.ClientName());
}

// Returns the message text whether or not a box function is installed. An empty text does not
// suppress the box here, unlike in PopUpSync.
std::string CFaultkeeperDoc::PopUpASync(uint32_t code, int32_t severity, const Inserts& inserts) {
    std::string text = m_Client.GetMessageTextP(code, inserts);
    Core().QueueLogLine(true, severity, m_Client.ClientName(), code, text);
    if (g_asyncBox)
        g_asyncBox(code, BoxStyle(code, severity, 0), BoxText(text, code), m_Client.ClientName());
    return text;
}

const DispatchTable<CFaultkeeperDoc>& CFaultkeeperDoc::Table() {
    // Built on the first call and shared by all documents; the one being called arrives as d.
    // Argument positions count from 0 in parameter order. The lambdas can reach private members
    // because they are defined inside a member function.
    static const DispatchTable<CFaultkeeperDoc> table{
        {DISPID_GetMessageText,
         "GetMessageText",
         MemberKind::Method,
         {{"Code", VT_I4}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             // Codes travel as signed VT_I4, so one with the top bit set arrives negative:
             // -937426877 is cast back to 0xC8200043.
             return TextResult(r, d.m_Client.GetMessageText(static_cast<uint32_t>(a.I4(0))));
         }},
        {DISPID_RegisterClient,
         "RegisterClient",
         MemberKind::Method,
         {{"Flags", VT_I4}, {"Code", VT_I4}, {"ProgramPath", VT_BSTR}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             // Message libraries come only from the calling program's own folder (or the
             // install's bin folder): a caller cannot name any file it likes.
             std::string caller = platform::combus::CurrentCallerExecutable();
             std::string trusted = caller.empty() ? std::string() : FolderOf(caller);
             r = Variant(d.m_Client.RegisterClient(a.I4(0), static_cast<uint32_t>(a.I4(1)),
                                                   a.Utf8(2), trusted));
             return S_OK;
         }},
        {DISPID_WriteKELMLogFile,
         "WriteKELMLogFile",
         MemberKind::Method,
         {{"Code", VT_I4}, {"Severity", VT_I4}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             return TextResult(
                 r, d.m_Client.WriteKELMLogFile(static_cast<uint32_t>(a.I4(0)), a.I4(1)));
         }},
        {DISPID_WriteEventLog,
         "WriteEventLog",
         MemberKind::Method,
         {{"Code", VT_I4}, {"Severity", VT_I4}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             // The form without inserts shares WriteEventLogP and hands it a default Inserts.
             return TextResult(
                 r, d.m_Client.WriteEventLogP(static_cast<uint32_t>(a.I4(0)), a.I4(1), Inserts{}));
         }},
        {DISPID_PopUpASync,
         "PopUpASync",
         MemberKind::Method,
         {{"Code", VT_I4}, {"Severity", VT_I4}, {"Flag", VT_BOOL}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             return TextResult(r, d.PopUpASync(static_cast<uint32_t>(a.I4(0)), a.I4(1), Inserts{}));
         }},
        {DISPID_PopUpSync,
         "PopUpSync",
         MemberKind::Method,
         {{"Code", VT_I4}, {"Severity", VT_I4}, {"BoxType", VT_I2}, {"Flag", VT_BOOL}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             r = Variant(d.PopUpSync(static_cast<uint32_t>(a.I4(0)), a.I4(1), a.I2(2), Inserts{}));
             return S_OK;
         }},
        {DISPID_GetMessageTextP, "GetMessageTextP", MemberKind::Method,
         With({{"Code", VT_I4}}, true),
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             return TextResult(
                 r, d.m_Client.GetMessageTextP(static_cast<uint32_t>(a.I4(0)), InsertsFrom(a, 1)));
         }},
        {DISPID_PopUpSyncP, "PopUpSyncP", MemberKind::Method,
         With({{"Code", VT_I4}, {"Severity", VT_I4}, {"BoxType", VT_I2}, {"Flag", VT_BOOL}}, true),
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             r = Variant(
                 d.PopUpSync(static_cast<uint32_t>(a.I4(0)), a.I4(1), a.I2(2), InsertsFrom(a, 4)));
             return S_OK;
         }},
        {DISPID_WriteKELMLogFileP, "WriteKELMLogFileP", MemberKind::Method,
         With({{"Code", VT_I4}, {"Severity", VT_I4}}, true),
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             return TextResult(r, d.m_Client.WriteKELMLogFileP(static_cast<uint32_t>(a.I4(0)),
                                                               a.I4(1), InsertsFrom(a, 2)));
         }},
        {DISPID_WriteEventLogP, "WriteEventLogP", MemberKind::Method,
         With({{"Code", VT_I4}, {"Severity", VT_I4}}, true),
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             return TextResult(r, d.m_Client.WriteEventLogP(static_cast<uint32_t>(a.I4(0)), a.I4(1),
                                                            InsertsFrom(a, 2)));
         }},
        {DISPID_PopUpASyncP, "PopUpASyncP", MemberKind::Method,
         With({{"Code", VT_I4}, {"Severity", VT_I4}, {"Flag", VT_BOOL}}, true),
         [](CFaultkeeperDoc& d, DispArgs& a, Variant& r) {
             return TextResult(
                 r, d.PopUpASync(static_cast<uint32_t>(a.I4(0)), a.I4(1), InsertsFrom(a, 3)));
         }},
        {DISPID_QuitWatchDog,
         "QuitWatchDog",
         MemberKind::Method,
         {{"Seconds", VT_I4}},
         [](CFaultkeeperDoc& d, DispArgs& a, Variant&) {
             // There is no result to report, so the Variant stays untouched, as in
             // DeRegisterClient.
             d.m_Client.QuitWatchDog(a.I4(0));
             return S_OK;
         }},
        {DISPID_DeRegisterClient,
         "DeRegisterClient",
         MemberKind::Method,
         {},
         [](CFaultkeeperDoc& d, DispArgs&, Variant&) {
             d.m_Client.DeRegisterClient();
             return S_OK;
         }},
    };
    return table;
}

} // namespace Faultkeeper
