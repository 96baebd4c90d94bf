/*
 * Carries COM calls between programs over the D-Bus session bus, in both roles. On the client
 * side, Create finds or starts a server and turns the object reference it answers into a BusProxy,
 * whose methods send messages built with ToWire and read replies with FromWire. On the server
 * side, ObjectTree passes messages under "/com" to Transport::Handle, which looks up the exported
 * object and calls it. One global Transport holds the exports, published classes and proxies.
 * Initialize needs an existing QCoreApplication, and Shutdown clears the global before deleting
 * the transport, so surviving proxies fail locally.
 */
#include "platform/combus/Bus.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/com/Apartment.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fs/FileSystem.h"

// posix_spawn takes the environment as an argument; CreateOnce passes this one, so a started
// server inherits this program's variables.
extern char** environ;

namespace platform::combus {

using namespace platform::com;

// ---------------------------------------------------------------- wire types

struct ObjectRef {
    // The bus name of the program that owns the object. Empty stands for a null object; path is
    // then "/", because D-Bus does not allow an empty object path.
    QString service;
    QDBusObjectPath path;
};

// Carries a value together with its VARTYPE where the D-Bus type alone would lose it. A VT_R4 of
// 2.5, for example, travels as vt 4 with the double 2.5 as payload, and FromWire turns it back
// into a float.
struct Marked {
    quint16 vt = 0;
    QDBusVariant payload;
};

} // namespace platform::combus

Q_DECLARE_METATYPE(platform::combus::ObjectRef)
Q_DECLARE_METATYPE(platform::combus::Marked)

namespace platform::combus {

// The field order fixes the signature "(so)", which FromWire compares as text. The reading
// operator has to take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& a, const ObjectRef& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ObjectRef& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
// Gives the signature "(qv)": a 16-bit type code and a variant. FromWire recognises a marked value
// by exactly this text, so the two operators and that test have to change together.
QDBusArgument& operator<<(QDBusArgument& a, const Marked& m) {
    a.beginStructure();
    a << m.vt << m.payload;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Marked& m) {
    a.beginStructure();
    a >> m.vt >> m.payload;
    a.endStructure();
    return a;
}

namespace {

const QString kInterface = QStringLiteral("org.korvane.lumetrik.COM");
const QString kErrorName = QStringLiteral("org.korvane.lumetrik.COM.Error");
const QString kRoot = QStringLiteral("/com");
// BusProxy::FindInterface answers this id and hands out the BusProxy itself. RefToWire and
// SetCallTimeout query for it to tell a proxy from an object of this program.
constexpr IID kIidBusProxy = MakeGuid("3E9A7C20-51B4-4F0E-A1D2-7B6C5E4F3A21");

// In milliseconds. A proxy copies it when it is made, while creations and AddRefFor calls read it
// at the time of the call.
std::atomic<uint32_t> g_defaultTimeout{60000};
// Limits the wait for a started server to own its bus name. The CreateInstance call that follows
// has the default call timeout instead.
std::atomic<uint32_t> g_activationTimeout{30000};

// The keys of published_ and the last part of a class path both come from this text, so
// HandleCreate can look up the tail of the path as it stands.
QString HexOf(REFCLSID clsid) {
    return QString::fromStdString(GuidToHex(clsid));
}

class Transport;

// The bus name of the program whose call the serving thread runs now.
thread_local QString g_currentCaller;
// Set by Initialize and null again once Shutdown begins. A proxy can outlive the transport, so its
// methods test this pointer before they use it.
Transport* g_transport = nullptr;
// Apart from the transport's own locks because the callback may be set while no transport exists.
std::mutex g_exportsEmptyMutex;
std::function<void()> g_exportsEmpty;

// Gives the int that Qt's call functions take: 60000 stays 60000, while a value above INT_MAX
// would turn negative in the plain cast.
int WireTimeout(uint32_t ms) {
    // INT_MAX is libdbus's "no time limit".
    return ms == kNoTimeLimit || ms >= static_cast<uint32_t>(INT_MAX) ? INT_MAX
                                                                      : static_cast<int>(ms);
}

// ---------------------------------------------------------------- message loop

class QtMessageLoop final : public IMessageLoop {
public:
    // The apartment is held weakly, so neither this loop nor a queued wake-up keeps it alive.
    explicit QtMessageLoop(std::weak_ptr<Apartment> apartment) : apartment_(std::move(apartment)) {}
    // The queued connection puts the lambda into the application object's event queue, so the
    // pending calls are served on that object's thread whichever thread calls Wake. The lambda has
    // its own weak pointer because it may run after this loop is gone.
    void Wake() override {
        std::weak_ptr<Apartment> a = apartment_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [a] {
                if (auto ap = a.lock())
                    ap->ServePending();
            },
            Qt::QueuedConnection);
    }
    // Serves pending calls, tests done, then tests the deadline, and waits for events if neither
    // ends the loop. Serving first means that work which makes done true still counts in the last
    // round: with a timeout of 0, the pending calls are served once and done is tested once before
    // false is returned.
    bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMs) override {
        QDeadlineTimer deadline = timeoutMs == kInfiniteWait
                                      ? QDeadlineTimer(QDeadlineTimer::Forever)
                                      : QDeadlineTimer(static_cast<qint64>(timeoutMs));
        QEventLoop loop;
        QTimer wake;
        wake.setSingleShot(true);
        // processEvents below blocks until an event comes. This timer supplies one when the time
        // is over; without it a quiet loop would not get back to the deadline test.
        if (timeoutMs != kInfiniteWait)
            wake.start(static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX)));
        for (;;) {
            if (auto ap = apartment_.lock())
                ap->ServePending();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        }
    }

private:
    std::weak_ptr<Apartment> apartment_;
};

// ---------------------------------------------------------------- proxies

// Stands for another program's object. It answers IDispatch; IEnumVARIANT,
// IConnectionPointContainer and IConnectionPoint when the object behind it does (the
// owner is asked once per interface, on the first query for it).
class BusProxy final : public ComObject<IDispatch, IAgileObject, IEnumVARIANT,
                                        IConnectionPointContainer, IConnectionPoint> {
public:
    // The default timeout is copied here, so a later SetDefaultCallTimeout leaves existing proxies
    // as they are.
    BusProxy(QString service, QString path)
        : ComObject(ModuleLocking::NoLock), service_(std::move(service)), path_(std::move(path)),
          timeout_(g_defaultTimeout.load()) {}

    ULONG Release() override;
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    // GetTypeInfoCount reports 0, so no index is valid here. The out pointer is still nulled, so
    // that the caller is not left with an old value.
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) override;

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    const QString& Service() const { return service_; }
    const QString& Path() const { return path_; }

protected:
    // With several base interfaces, each has its own address inside the object, so the cast has to
    // happen before the pointer becomes void*. The private id returns this uncast, because its
    // callers read it back as a BusProxy.
    void* FindInterface(REFIID iid) override {
        if (iid == kIidBusProxy)
            return this;
        if (iid == IEnumVARIANT::kIid)
            return RemoteAnswers(iid) ? static_cast<IEnumVARIANT*>(this) : nullptr;
        if (iid == IConnectionPointContainer::kIid)
            return RemoteAnswers(iid) ? static_cast<IConnectionPointContainer*>(this) : nullptr;
        if (iid == IConnectionPoint::kIid)
            return RemoteAnswers(iid) ? static_cast<IConnectionPoint*>(this) : nullptr;
        return ComObject::FindInterface(iid);
    }

private:
    // Whether the object behind answers the interface (the owner is asked once).
    bool RemoteAnswers(REFIID iid);
    // The HRESULT of a call that answers one, with its other results in reply.
    HRESULT CallForResult(const QString& member, const QVariantList& args, QDBusMessage& reply);
    // An object that a call answers after its HRESULT.
    HRESULT ObjectResult(const QDBusMessage& reply, REFIID iid, void** object);
    // Guards answers_. It is not held during the remote question, since waiting for the reply
    // serves incoming calls that may query this same proxy.
    std::mutex answersMutex_;
    std::vector<std::pair<IID, bool>> answers_;

private:
    QString service_;
    QString path_;

public:
    // Public and atomic because SetCallTimeout may change it while another thread starts a call.
    std::atomic<uint32_t> timeout_;
    // How many references the owner counts for this program through this proxy, which is not the
    // proxy's own COM count. An object received three times leaves 3 here, and the last local
    // Release gives all three back in one message.
    std::atomic<uint32_t> remoteRefs{0};
};

// ---------------------------------------------------------------- the transport

class ObjectTree;

// mutex_ guards the export tables and proxyMutex guards the proxy map. Neither mutex is recursive,
// so exported objects are released after mutex_ is let go: a destructor may release or export
// further objects and come back into this class.
class Transport final : public ILocalServerTransport {
public:
    Transport();
    ~Transport() override;

    HRESULT Publish(REFCLSID clsid, IUnknown* classObject, uint32_t flags) override;
    HRESULT Withdraw(REFCLSID clsid) override;
    HRESULT Create(REFCLSID clsid, REFIID iid, void** object) override;
    HRESULT CreateOnce(REFCLSID clsid, REFIID iid, void** object);

    // Waits for the reply of a call, serving incoming calls meanwhile on the main thread.
    HRESULT Call(const QDBusMessage& message, uint32_t timeoutMs, QDBusMessage& reply);
    HRESULT ReplyError(const QDBusMessage& reply, const QString& service, EXCEPINFO* excepInfo,
                       uint32_t* argErr);

    // Wire forms.
    HRESULT ToWire(const VARIANT& v, const QString& peer, QVariant& out);
    HRESULT FromWire(const QVariant& in, VARIANT& out);
    HRESULT RefToWire(IUnknown* object, VARTYPE vt, const QString& peer, QVariant& out);
    HRESULT RefFromWire(const ObjectRef& ref, VARTYPE vt, VARIANT& out);

    // Server side.
    bool Handle(const QDBusMessage& message);
    void PeerGone(const QString& peer);
    void ReleaseProxy(BusProxy* proxy);
    size_t ExportedCount() {
        std::lock_guard lock(mutex_);
        return exported_.size();
    }
    void ExportsEmptied();

    QDBusConnection connection;
    std::mutex proxyMutex;
    // One proxy per owner and path, so the same remote object gives the same pointer while its
    // proxy lives. The pointers are not counted; BusProxy::Release takes the entry out before the
    // proxy dies.
    std::map<std::pair<QString, QString>, BusProxy*> proxies;

private:
    struct Exported {
        // This reference keeps the object alive for other programs. The entry is removed when refs
        // becomes empty.
        ComPtr<IUnknown> object;
        // Reference counts by the holder's bus name. Keeping them apart lets PeerGone drop
        // everything a vanished program held without touching the others.
        std::map<QString, uint32_t> refs;
    };
    struct Published {
        ComPtr<IUnknown> classObject;
        // HandleCreate compares it with REGCLS_SINGLEUSE; with that value the entry goes after one
        // creation.
        uint32_t flags;
        QString name;
    };
    QString ExportObject(IUnknown* object, const QString& peer);
    void Watch(const QString& peer);
    void Reply(const QDBusMessage& message, const QVariantList& args);
    void ReplyFailure(const QDBusMessage& message, HRESULT hr, const EXCEPINFO* info,
                      uint32_t argErr);
    void HandleInvoke(const QDBusMessage& message, IUnknown* object);
    void HandleNames(const QDBusMessage& message, IUnknown* object);
    void HandleCreate(const QDBusMessage& message, const QString& hex);
    void HandleEnum(const QDBusMessage& message, IUnknown* object);
    void HandleConnection(const QDBusMessage& message, IUnknown* object);
    void HandleIntrospect(const QDBusMessage& message);
    ComPtr<IUnknown> HeldObject(uint64_t id, const QString& peer);
    void ReleaseRefs(uint64_t id, const QString& peer, uint32_t count);

    std::mutex mutex_;
    std::unordered_map<uint64_t, Exported> exported_;
    // Finds the id of an object that is already exported. The raw key stays valid because
    // exported_ holds a reference to the same object, so the two entries have to be removed
    // together.
    std::unordered_map<IUnknown*, uint64_t> identities_;
    // Raised before use, so ids start at 1. An id is not given again after its object goes, so an
    // old path does not lead to a newer object.
    uint64_t nextId_ = 0;
    std::map<QString, Published> published_; // by CLSID hex
    QDBusServiceWatcher* watcher_ = nullptr;
    ObjectTree* tree_ = nullptr;
    std::shared_ptr<Apartment> apartment_;
    // The apartment is given a plain pointer to this loop; the destructor takes it back before the
    // loop is freed.
    std::unique_ptr<QtMessageLoop> loop_;
    // Servers started by this program. CreateOnce collects the ended ones each time it runs, so
    // they do not stay behind as zombies.
    std::vector<pid_t> children_;
};

// What the bus serves: Introspect is answered by Transport::Handle, which knows the caller.
class ObjectTree final : public QDBusVirtualObject {
public:
    explicit ObjectTree(Transport& t) : t_(t) {}
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        return t_.Handle(message);
    }

private:
    Transport& t_;
};

Transport::Transport() : connection(QDBusConnection::sessionBus()) {
    // Both structures must be known to Qt D-Bus before a message carries one; an unregistered type
    // cannot be marshalled.
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<Marked>();
    // The transport binds to the apartment of the thread that constructs it.
    apartment_ = Apartment::Current();
    loop_ = std::make_unique<QtMessageLoop>(apartment_);
    apartment_->SetMessageLoop(loop_.get());
    tree_ = new ObjectTree(*this);
    // SubPath sends "/com" and all paths below it to the one tree object, so classes and exported
    // objects need no registration of their own.
    connection.registerVirtualObject(kRoot, tree_, QDBusConnection::SubPath);
    watcher_ =
        new QDBusServiceWatcher(QString(), connection, QDBusServiceWatcher::WatchForUnregistration);
    // A program that ends without releasing its references is noticed through this signal;
    // otherwise its objects would stay exported for good.
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered,
                     [this](const QString& name) { PeerGone(name); });
}

// Withdraws from the bus first, so that no new message reaches the tree, then releases the
// exported objects, and last detaches the message loop that dies with this object.
Transport::~Transport() {
    for (auto& [hex, p] : published_)
        connection.unregisterService(p.name);
    connection.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
    delete watcher_;
    delete tree_;
    std::unordered_map<uint64_t, Exported> dropped;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that the objects are released without the lock: their destructors may
        // call into the export tables again.
        dropped.swap(exported_);
        identities_.clear();
    }
    dropped.clear();
    apartment_->SetMessageLoop(nullptr);
    // WNOHANG collects children that have ended and leaves running servers alone, so shutting down
    // does not wait for them.
    for (pid_t pid : children_)
        waitpid(pid, nullptr, WNOHANG);
}

// Owning the class's bus name is what makes the publication visible: clients find the server by
// asking for that name. Only after the bus has granted it is the class object stored.
HRESULT Transport::Publish(REFCLSID clsid, IUnknown* classObject, uint32_t flags) {
    const QString hex = HexOf(clsid);
    const QString name = QString::fromStdString(ClassBusName(clsid));
    // With queueing off, a taken name is refused at once instead of being granted later, and no
    // other program may take over a granted one. Thus the second of two servers for one class gets
    // CO_E_OBJISREG.
    auto reply =
        connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return CO_E_OBJISREG;
    published_[hex] = Published{ComPtr<IUnknown>(classObject), flags, name};
    return S_OK;
}

// Ends new creations of the class. Objects made earlier stay in exported_ until their holders
// release them.
HRESULT Transport::Withdraw(REFCLSID clsid) {
    auto it = published_.find(HexOf(clsid));
    if (it == published_.end())
        return CO_E_OBJNOTREG;
    connection.unregisterService(it->second.name);
    published_.erase(it);
    return S_OK;
}

// Success here means that the wait is over, not that the call worked: a timeout or a remote
// failure comes back as an error message in reply, so callers test reply.type().
HRESULT Transport::Call(const QDBusMessage& message, uint32_t timeoutMs, QDBusMessage& reply) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // Another apartment's thread (one that fires events to a sink in another program)
        // goes on serving its own queued calls while it waits, as the main thread does:
        // the program it calls may call back into it first. The bus gives that thread no
        // event loop, so a helper thread waits for the reply and wakes it.
        struct Pending {
            std::atomic<bool> done{false};
            QDBusMessage reply;
        };
        // Shared by the waiting thread and the detached helper, so whichever finishes last frees
        // it.
        auto pending = std::make_shared<Pending>();
        std::weak_ptr<Apartment> waiting = Apartment::Current();
        std::thread([pending, waiting, message, connection = connection,
                     ms = WireTimeout(timeoutMs)]() mutable {
            // The reply is stored before done is set; the waiter reads it only after seeing done
            // true, and so does not see a half-written message.
            pending->reply = connection.call(message, QDBus::Block, ms);
            pending->done = true;
            // The empty task has no work to do; posting it wakes the waiting apartment so that it
            // tests done again.
            if (auto a = waiting.lock())
                a->Post([] {});
        }).detach();
        Apartment::Current()->WaitServing([&] { return pending->done.load(); });
        reply = pending->reply;
        return S_OK;
    }
    // The time limit is given to the bus call and not to WaitServing below. When it runs out, the
    // pending call finishes with an error reply, which ends the wait as a normal answer does.
    QDBusPendingCall pending = connection.asyncCall(message, WireTimeout(timeoutMs));
    QDBusPendingCallWatcher watcher(pending);
    bool finished = false;
    // The signal is delivered by the event loop that runs while WaitServing waits, on this same
    // thread, so a plain bool is enough.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished,
                     [&finished] { finished = true; });
    Apartment::Current()->WaitServing([&] { return finished; });
    reply = pending.reply();
    return S_OK;
}

// Turns an error reply into an HRESULT. Errors in this module's own format restore the callee's
// code and texts; errors from the bus are mapped to RPC codes, where RPC_E_DISCONNECTED matters
// most because Create tries again on it.
HRESULT Transport::ReplyError(const QDBusMessage& reply, const QString& service,
                              EXCEPINFO* excepInfo, uint32_t* argErr) {
    const QString name = reply.errorName();
    if (name == kErrorName) {
        const QVariantList a = reply.arguments();
        // ReplyFailure sends seven values: description, HRESULT, source, help file, help context,
        // argument index and scode, at positions 0 to 6. A shorter list cannot be read.
        if (a.size() < 7)
            return RPC_X_BAD_STUB_DATA;
        const HRESULT hr = a[1].toInt();
        if (argErr)
            *argErr = a[5].toUInt();
        const QString description = a[0].toString();
        const QString source = a[2].toString();
        // A dispatch exception returns its texts in the caller's EXCEPINFO. The structure is
        // cleared first because the new strings overwrite its pointers.
        if (hr == DISP_E_EXCEPTION && excepInfo) {
            ClearExcepInfo(excepInfo);
            excepInfo->bstrDescription = SysAllocStringUtf8(description.toStdString());
            excepInfo->bstrSource = SysAllocStringUtf8(source.toStdString());
            excepInfo->bstrHelpFile = SysAllocStringUtf8(a[3].toString().toStdString());
            excepInfo->dwHelpContext = a[4].toUInt();
            excepInfo->scode = a[6].toInt();
        } else if (!description.isEmpty() && hr != DISP_E_EXCEPTION) {
            // Other failures with a text become the error information of the calling thread, so a
            // client can ask for it as after a local call.
            ReportErrorWithSource(source.toStdString(), description.toStdString(), IID_IDispatch,
                                  hr);
        }
        return hr;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        // Either the time ran out or the server went away without answering.
        return connection.interface()->isServiceRegistered(service).value() ? RPC_E_TIMEOUT
                                                                            : RPC_E_DISCONNECTED;
    }
    // In all of these cases the server or the object is no longer there.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
        return RPC_E_DISCONNECTED;
    return RPC_X_BAD_STUB_DATA;
}

// ---------------------------------------------------------------- values on the wire

bool IsCanonicalBool(VARIANT_BOOL b) {
    // VARIANT_TRUE is -1, so a flag holding 1 counts as true in C++ but is not one of the two
    // values a D-Bus boolean can bring back.
    return b == VARIANT_TRUE || b == VARIANT_FALSE;
}

// The payload is wrapped in a variant, which keeps the signature "(qv)" whatever type is inside.
QVariant MarkedValue(VARTYPE vt, const QVariant& payload) {
    return QVariant::fromValue(Marked{vt, QDBusVariant(payload)});
}

// Copies the array's data, read as E, into a list of the Qt type T. It looks at the first
// dimension alone, so it fits one-dimensional arrays; an empty array gives an empty list.
template <class T, class E> QVariant ListOf(const SAFEARRAY* sa) {
    QList<T> list;
    const auto* data = static_cast<const E*>(sa->pvData);
    for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i)
        list.append(static_cast<T>(data[i]));
    return QVariant::fromValue(list);
}

// Plain D-Bus types are used where the receiver can tell the VARTYPE from them, and a Marked value
// otherwise. The peer is the program that will receive the value: object references inside it are
// counted for that name, so it must be the real receiver.
HRESULT Transport::ToWire(const VARIANT& v, const QString& peer, QVariant& out) {
    // An address means nothing in another process, so the value it points to is sent. The mark
    // keeps VT_BYREF in the type, which tells the receiver to make storage and send the changed
    // value back.
    if (v.vt & VT_BYREF) {
        Variant value;
        HRESULT hr = VariantCopyInd(&value, &v);
        if (FAILED(hr))
            return hr;
        QVariant inner;
        hr = ToWire(value, peer, inner);
        if (FAILED(hr))
            return hr;
        out = MarkedValue(v.vt, inner);
        return S_OK;
    }
    if (v.vt & VT_ARRAY) {
        const SAFEARRAY* sa = v.parray;
        const VARTYPE et = v.vt & VT_TYPEMASK;
        // A null array is marked with its type and an empty list. The general form below always
        // has two parts, so FromWire can tell the two apart and restore the null pointer.
        if (!sa) {
            out = MarkedValue(v.vt, QVariant::fromValue(QVariantList()));
            return S_OK;
        }
        // D-Bus arrays carry no bounds, so only a one-dimensional array that starts at 0 can go as
        // one. An array with lower bound 1 would come back starting at 0, and takes the general
        // form instead.
        if (sa->cDims == 1 && sa->rgsabound[0].lLbound == 0) {
            switch (et) {
            case VT_UI1:
                out = QByteArray(static_cast<const char*>(sa->pvData),
                                 static_cast<qsizetype>(sa->rgsabound[0].cElements));
                return S_OK;
            case VT_I2:
                out = ListOf<short, int16_t>(sa);
                return S_OK;
            case VT_I4:
                out = ListOf<int, int32_t>(sa);
                return S_OK;
            case VT_UI4:
                out = ListOf<uint, uint32_t>(sa);
                return S_OK;
            case VT_R8:
                out = ListOf<double, double>(sa);
                return S_OK;
            case VT_BOOL: {
                const auto* flags = static_cast<const VARIANT_BOOL*>(sa->pvData);
                const auto* end = flags + sa->rgsabound[0].cElements;
                // A flag of another value than true or false goes element by element
                // below, so that it arrives as it was sent.
                if (!std::all_of(flags, end, IsCanonicalBool))
                    break;
                out = QVariant::fromValue(QList<bool>(flags, end));
                return S_OK;
            }
            case VT_BSTR: {
                QStringList list;
                for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) {
                    // The stored length is used and not a search for the end, so embedded null
                    // characters survive. A null BSTR is sent as an empty string.
                    BSTR s = static_cast<BSTR const*>(sa->pvData)[i];
                    list.append(
                        QString::fromUtf16(s ? s : u"", static_cast<qsizetype>(SysStringLen(s))));
                }
                out = list;
                return S_OK;
            }
            case VT_VARIANT: {
                QVariantList list;
                for (uint32_t i = 0; i < sa->rgsabound[0].cElements; ++i) {
                    QVariant e;
                    HRESULT hr = ToWire(static_cast<const VARIANT*>(sa->pvData)[i], peer, e);
                    if (FAILED(hr))
                        return hr;
                    // Each element goes inside its own variant, since a D-Bus array has one
                    // element type and these may differ.
                    list.append(QVariant::fromValue(QDBusVariant(e)));
                }
                out = QVariant::fromValue(list);
                return S_OK;
            }
            default:
                break;
            }
        }
        // Any other array: its bounds (count, lower bound per dimension) and its elements.
        QList<int> bounds;
        // Two numbers per dimension: 3 elements from 1 and 2 elements from 0 give the list 3, 1,
        // 2, 0. FromWire reads them back in the same pairs.
        for (uint32_t d = 0; d < sa->cDims; ++d) {
            bounds.append(static_cast<int>(sa->rgsabound[d].cElements));
            bounds.append(sa->rgsabound[d].lLbound);
        }
        QVariantList elements;
        const uint32_t n = SafeArrayCount(sa);
        for (uint32_t i = 0; i < n; ++i) {
            Variant e;
            // Walks the data block as one flat run whatever the dimensions: with 4-byte elements,
            // element 5 lies at byte 20.
            const void* p = static_cast<const char*>(sa->pvData) + size_t{i} * sa->cbElements;
            if (et == VT_VARIANT)
                VariantCopy(&e, static_cast<const VARIANT*>(p));
            else {
                // A borrowed view of the element, made by copying its bytes into the union.
                // VariantCopy then makes an owned copy, such as a duplicate string or a counted
                // reference; raw itself is not cleared, because the array still owns the original.
                VARIANT raw;
                raw.vt = et;
                std::memcpy(&raw.llVal, p, sa->cbElements);
                VariantCopy(&e, &raw);
            }
            QVariant w;
            HRESULT hr = ToWire(e, peer, w);
            if (FAILED(hr))
                return hr;
            elements.append(QVariant::fromValue(QDBusVariant(w)));
        }
        // Both lists are wrapped in variants, so the payload is an array of two variants and
        // FromWire can read it by its ordinary array branch.
        QVariantList payload{QVariant::fromValue(QDBusVariant(QVariant::fromValue(bounds))),
                             QVariant::fromValue(QDBusVariant(QVariant::fromValue(elements)))};
        out = MarkedValue(v.vt, QVariant::fromValue(payload));
        return S_OK;
    }
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        // A D-Bus variant cannot be empty, so a 0 fills the place. The receiver goes by the mark
        // and ignores it.
        out = MarkedValue(v.vt, QVariant(int(0)));
        return S_OK;
    case VT_I2:
        out = QVariant::fromValue(static_cast<short>(v.iVal));
        return S_OK;
    // Both have the same 32-bit form and arrive as VT_I4; the receiver does not see that VT_INT
    // was sent.
    case VT_I4:
    case VT_INT:
        out = QVariant(static_cast<int>(v.lVal));
        return S_OK;
    case VT_R8:
        out = QVariant(v.dblVal);
        return S_OK;
    case VT_BOOL:
        // True (-1) and false (0) are D-Bus booleans; any other value is marked, since a
        // boolean would turn it into -1 and callees may tell the two apart.
        out = IsCanonicalBool(v.boolVal) ? QVariant(v.boolVal == VARIANT_TRUE)
                                         : MarkedValue(v.vt, QVariant(static_cast<int>(v.boolVal)));
        return S_OK;
    case VT_BSTR:
        out = QString::fromUtf16(v.bstrVal ? v.bstrVal : u"",
                                 static_cast<qsizetype>(SysStringLen(v.bstrVal)));
        return S_OK;
    case VT_UI1:
        out = QVariant::fromValue(static_cast<uchar>(v.bVal));
        return S_OK;
    case VT_UI2:
        out = QVariant::fromValue(static_cast<ushort>(v.uiVal));
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        out = QVariant(static_cast<uint>(v.ulVal));
        return S_OK;
    case VT_I8:
        out = QVariant(static_cast<qlonglong>(v.llVal));
        return S_OK;
    case VT_UI8:
        out = QVariant(static_cast<qulonglong>(v.ullVal));
        return S_OK;
    // D-Bus has no single-precision type. A double holds any float value exactly, so narrowing it
    // again in FromWire loses nothing.
    case VT_R4:
        out = MarkedValue(v.vt, QVariant(static_cast<double>(v.fltVal)));
        return S_OK;
    // A date is a double in memory; unmarked, it would arrive as VT_R8.
    case VT_DATE:
        out = MarkedValue(v.vt, QVariant(v.date));
        return S_OK;
    // Sent as the scaled integer that the type stores, so no rounding takes place. Unmarked, it
    // would arrive as VT_I8.
    case VT_CY:
        out = MarkedValue(v.vt, QVariant(static_cast<qlonglong>(v.cyVal.int64)));
        return S_OK;
    case VT_ERROR:
        out = MarkedValue(v.vt, QVariant(static_cast<int>(v.scode)));
        return S_OK;
    // D-Bus has no signed byte, so the value travels as an int under its mark.
    case VT_I1:
        out = MarkedValue(v.vt, QVariant(static_cast<int>(v.cVal)));
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return RefToWire(v.punkVal, v.vt, peer, out);
    default:
        return DISP_E_BADVARTYPE;
    }
}

// Counts a reference for the receiver before the reference is sent, so the object cannot go away
// while the message is under way. A null object gives an empty service name.
HRESULT Transport::RefToWire(IUnknown* object, VARTYPE vt, const QString& peer, QVariant& out) {
    ObjectRef ref{QString(), QDBusObjectPath(QStringLiteral("/"))};
    if (object) {
        ComPtr<BusProxy> proxy;
        // The private interface separates the two cases. A proxy's own address is passed on, so
        // that later calls go straight to the owner and not through this program.
        if (SUCCEEDED(object->QueryInterface(kIidBusProxy, proxy.PutVoid()))) {
            // Another program's object: the receiver calls that program. Unless it is the
            // receiver's own object, the owner counts a reference for the receiver.
            if (proxy->Service() != peer) {
                QDBusMessage m = QDBusMessage::createMethodCall(
                    proxy->Service(), proxy->Path(), kInterface, QStringLiteral("AddRefFor"));
                m << peer;
                QDBusMessage reply;
                // The reply is awaited before the reference goes out. Otherwise the receiver could
                // call before the owner has counted it and be refused, or this program's release
                // could come first and destroy the object.
                Call(m, g_defaultTimeout.load(), reply);
                if (reply.type() == QDBusMessage::ErrorMessage)
                    return ReplyError(reply, proxy->Service(), nullptr, nullptr);
            }
            ref.service = proxy->Service();
            ref.path = QDBusObjectPath(proxy->Path());
        } else {
            ref.service = connection.baseService();
            // ExportObject counts one reference for the peer each time, also when the object is
            // already exported to it.
            ref.path = QDBusObjectPath(ExportObject(object, peer));
        }
    }
    out = MarkedValue(vt, QVariant::fromValue(ref));
    return S_OK;
}

// The reverse of RefToWire. The reference in out belongs to the caller; an empty service name
// gives a null pointer that still has the requested type.
HRESULT Transport::RefFromWire(const ObjectRef& ref, VARTYPE vt, VARIANT& out) {
    VariantInit(&out);
    out.vt = vt;
    if (ref.service.isEmpty())
        return S_OK;
    const QString path = ref.path.path();
    if (ref.service == connection.baseService()) {
        // One of our own objects coming back.
        bool ok = false;
        // The tail after 4 + 8 characters is the id: "/com/Object_12" gives 12. Other text leaves
        // ok false and is answered like an id that is gone.
        const uint64_t id = path.mid(kRoot.size() + 8).toULongLong(&ok); // "/com/Object_"
        std::lock_guard lock(mutex_);
        auto it = exported_.find(id);
        if (!ok || it == exported_.end())
            return RPC_E_DISCONNECTED;
        void* p = nullptr;
        // The real object is used and not a proxy, so a round trip gives back a direct pointer.
        // RefToWire counted nothing on the sender's side for this case, and so no remote count
        // changes here.
        HRESULT hr =
            it->second.object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
        if (FAILED(hr))
            return hr;
        out.punkVal = static_cast<IUnknown*>(p);
        return S_OK;
    }
    // The lock covers both the lookup and AddRef. BusProxy::Release decides under the same lock,
    // so a proxy found here cannot be in the middle of its last release.
    std::lock_guard lock(proxyMutex);
    BusProxy*& slot = proxies[{ref.service, path}];
    if (!slot)
        slot = new BusProxy(ref.service, path);
    // Each arriving reference was counted once by the owner; the number is kept so that the final
    // release can give back just as many.
    ++slot->remoteRefs;
    slot->AddRef();
    // The proxy has several IUnknown bases, so one has to be chosen. Its IDispatch part serves
    // both as VT_DISPATCH and as VT_UNKNOWN.
    out.punkVal = static_cast<IDispatch*>(slot);
    return S_OK;
}

// Builds a zero-based vector from a list read off the bus. The last branch stores doubles, so a
// new element type needs a branch of its own before it.
template <class T> HRESULT ArrayFrom(const QList<T>& list, VARTYPE et, VARIANT& out) {
    SAFEARRAY* sa = SafeArrayCreateVector(et, 0, static_cast<uint32_t>(list.size()));
    if (!sa)
        return E_OUTOFMEMORY;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const int32_t idx[] = {static_cast<int32_t>(i)};
        if constexpr (std::is_same_v<T, bool>) {
            // A VARIANT_BOOL has two bytes and true is -1, so a C++ bool cannot be copied into the
            // array as it is.
            VARIANT_BOOL b = list[i] ? VARIANT_TRUE : VARIANT_FALSE;
            SafeArrayPutElement(sa, idx, &b);
        } else if (et == VT_I2) {
            int16_t x = static_cast<int16_t>(list[i]);
            SafeArrayPutElement(sa, idx, &x);
        } else if (et == VT_I4) {
            int32_t x = static_cast<int32_t>(list[i]);
            SafeArrayPutElement(sa, idx, &x);
        } else if (et == VT_UI4) {
            uint32_t x = static_cast<uint32_t>(list[i]);
            SafeArrayPutElement(sa, idx, &x);
        } else if (et == VT_I8) {
            int64_t x = static_cast<int64_t>(list[i]);
            SafeArrayPutElement(sa, idx, &x);
        } else {
            double x = static_cast<double>(list[i]);
            SafeArrayPutElement(sa, idx, &x);
        }
    }
    VariantInit(&out);
    out.vt = VT_ARRAY | et;
    out.parray = sa;
    return S_OK;
}

// Rebuilds a VARIANT from a received value. The old content of out is overwritten without being
// freed, so it must hold nothing that needs releasing; on success the caller owns what is in it.
// Where the wire type was plain, the VARTYPE follows from it.
HRESULT Transport::FromWire(const QVariant& in, VARIANT& out) {
    VariantInit(&out);
    const int type = in.metaType().id();
    // A D-Bus variant is only a wrapper here; nested ones are taken off one level per call.
    if (type == qMetaTypeId<QDBusVariant>())
        return FromWire(in.value<QDBusVariant>().variant(), out);
    if (type == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = in.value<QDBusArgument>();
        // Qt delivers structures and most arrays as an unread argument. The signature tells which
        // type to read, and has to be taken before reading moves the argument on.
        const QString sig = arg.currentSignature();
        if (sig == QLatin1String("(qv)")) {
            Marked m;
            arg >> m;
            const VARTYPE vt = m.vt;
            const QVariant payload = m.payload.variant();
            if (vt & VT_BYREF) {
                // A reference arrives as its value; the receiver makes the storage.
                HRESULT hr = FromWire(payload, out);
                if (FAILED(hr))
                    return hr;
                out.wReserved1 = 1; // marks "was by reference" for the stub
                return S_OK;
            }
            if (vt & VT_ARRAY) {
                // Reads the payload by the "av" branch below. As an owning Variant, it frees the
                // parts on each of the early returns.
                Variant parts;
                HRESULT hr = FromWire(payload, parts);
                if (FAILED(hr))
                    return hr;
                const VARTYPE et = vt & VT_TYPEMASK;
                // The general form has two parts, the bounds and the elements. An empty list
                // stands for the null array that ToWire sends, and is answered with the type and a
                // null pointer.
                if (parts.vt != (VT_ARRAY | VT_VARIANT) || SafeArrayCount(parts.parray) != 2) {
                    if (parts.vt == (VT_ARRAY | VT_VARIANT) && SafeArrayCount(parts.parray) == 0) {
                        out.vt = vt;
                        out.parray = nullptr;
                        return S_OK;
                    }
                    return RPC_X_BAD_STUB_DATA;
                }
                const VARIANT* p = static_cast<const VARIANT*>(parts.parray->pvData);
                if (p[0].vt != (VT_ARRAY | VT_I4) || p[1].vt != (VT_ARRAY | VT_VARIANT))
                    return RPC_X_BAD_STUB_DATA;
                const uint32_t nb = SafeArrayCount(p[0].parray);
                // Bounds come in pairs of count and lower bound, so an odd number cannot be valid,
                // and an array has at least one dimension.
                if (nb == 0 || nb % 2)
                    return RPC_X_BAD_STUB_DATA;
                std::vector<SAFEARRAYBOUND> bounds(nb / 2);
                for (uint32_t d = 0; d < nb / 2; ++d) {
                    const int32_t* b = static_cast<const int32_t*>(p[0].parray->pvData);
                    // For the list 3, 1, 2, 0 this gives 3 elements from 1 in the first dimension
                    // and 2 from 0 in the second.
                    bounds[d] = {static_cast<uint32_t>(b[2 * d]), b[2 * d + 1]};
                }
                SAFEARRAY* sa =
                    SafeArrayCreate(et, static_cast<uint32_t>(bounds.size()), bounds.data());
                if (!sa)
                    return RPC_X_BAD_STUB_DATA;
                const uint32_t n = SafeArrayCount(sa);
                // The product of the bounds must equal the number of elements sent; the loop below
                // indexes both by the same i. For 3 by 2, six elements are needed.
                if (SafeArrayCount(p[1].parray) != n) {
                    SafeArrayDestroy(sa);
                    return RPC_X_BAD_STUB_DATA;
                }
                const VARIANT* elements = static_cast<const VARIANT*>(p[1].parray->pvData);
                for (uint32_t i = 0; i < n; ++i) {
                    void* dest = static_cast<char*>(sa->pvData) + size_t{i} * sa->cbElements;
                    if (et == VT_VARIANT) {
                        VariantCopy(static_cast<VARIANT*>(dest), &elements[i]);
                        continue;
                    }
                    Variant e;
                    // Elements travel with their own types, so each is brought to the array's type
                    // first. VT_INT elements, for example, arrive as VT_I4 and are turned back
                    // here.
                    if (FAILED(VariantChangeType(&e, &elements[i], 0, et))) {
                        SafeArrayDestroy(sa);
                        return RPC_X_BAD_STUB_DATA;
                    }
                    // Strings and object pointers are moved into the array, and e is marked empty
                    // afterwards, so its destructor does not free what the array now owns. The
                    // remaining types are copied by their bytes.
                    if (et == VT_BSTR)
                        *static_cast<BSTR*>(dest) = std::exchange(e.bstrVal, nullptr),
                        e.vt = VT_EMPTY;
                    else if (et == VT_DISPATCH || et == VT_UNKNOWN) {
                        *static_cast<IUnknown**>(dest) = e.punkVal;
                        e.vt = VT_EMPTY;
                    } else
                        std::memcpy(dest, &e.llVal, sa->cbElements);
                }
                out.vt = vt;
                out.parray = sa;
                return S_OK;
            }
            switch (vt) {
            case VT_EMPTY:
            case VT_NULL:
                out.vt = vt;
                return S_OK;
            case VT_BOOL:
                out.vt = vt;
                // The number is kept as sent and not reduced to true or false, since marked
                // booleans are the ones with other values.
                out.boolVal = static_cast<VARIANT_BOOL>(payload.toInt());
                return S_OK;
            case VT_R4:
                out.vt = vt;
                out.fltVal = static_cast<float>(payload.toDouble());
                return S_OK;
            case VT_DATE:
                out.vt = vt;
                out.date = payload.toDouble();
                return S_OK;
            case VT_CY:
                out.vt = vt;
                out.cyVal.int64 = payload.toLongLong();
                return S_OK;
            case VT_ERROR:
                out.vt = vt;
                out.scode = payload.toInt();
                return S_OK;
            case VT_I1:
                out.vt = vt;
                out.cVal = static_cast<int8_t>(payload.toInt());
                return S_OK;
            case VT_DISPATCH:
            case VT_UNKNOWN: {
                if (payload.metaType().id() != qMetaTypeId<QDBusArgument>())
                    return RPC_X_BAD_STUB_DATA;
                ObjectRef ref;
                payload.value<QDBusArgument>() >> ref;
                return RefFromWire(ref, vt, out);
            }
            default:
                return RPC_X_BAD_STUB_DATA;
            }
        }
        // A reference without a mark has no VARTYPE, so it is taken as VT_DISPATCH.
        if (sig == QLatin1String("(so)")) {
            ObjectRef ref;
            arg >> ref;
            return RefFromWire(ref, VT_DISPATCH, out);
        }
        if (sig == QLatin1String("av")) {
            // The items are collected first, as the length is not known before the end. When one
            // fails to convert, the vector frees those already read.
            std::vector<Variant> items;
            arg.beginArray();
            while (!arg.atEnd()) {
                QDBusVariant dv;
                arg >> dv;
                Variant item;
                HRESULT hr = FromWire(dv.variant(), item);
                if (FAILED(hr)) {
                    arg.endArray();
                    return hr;
                }
                items.push_back(std::move(item));
            }
            arg.endArray();
            SAFEARRAY* sa =
                SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(items.size()));
            if (!sa)
                return E_OUTOFMEMORY;
            // Detach moves each item into the new array without a copy, so the array becomes the
            // owner. The by-reference flag in wReserved1 has to come along, because HandleInvoke
            // reads it from these elements.
            for (size_t i = 0; i < items.size(); ++i)
                items[i].Detach(&static_cast<VARIANT*>(sa->pvData)[i]);
            out.vt = VT_ARRAY | VT_VARIANT;
            out.parray = sa;
            return S_OK;
        }
        if (sig == QLatin1String("ay")) {
            // A plain client's byte array (a printer block) is VT_ARRAY | VT_UI1 as well.
            QByteArray b;
            arg >> b;
            Variant v = Variant::Bytes(b.constData(), static_cast<size_t>(b.size()));
            // A plain copy of the fields moves the array to out. Resetting v afterwards keeps its
            // destructor from freeing the same array.
            out = v;
            VariantInit(&v);
            return S_OK;
        }
        if (sig == QLatin1String("an")) {
            QList<short> l;
            arg >> l;
            return ArrayFrom(l, VT_I2, out);
        }
        if (sig == QLatin1String("ai")) {
            QList<int> l;
            arg >> l;
            return ArrayFrom(l, VT_I4, out);
        }
        if (sig == QLatin1String("au")) {
            QList<uint> l;
            arg >> l;
            return ArrayFrom(l, VT_UI4, out);
        }
        // ToWire sends VT_I8 arrays in the general form, so this branch serves senders that use
        // the plain D-Bus type.
        if (sig == QLatin1String("ax")) {
            QList<qlonglong> l;
            arg >> l;
            return ArrayFrom(l, VT_I8, out);
        }
        if (sig == QLatin1String("ad")) {
            QList<double> l;
            arg >> l;
            return ArrayFrom(l, VT_R8, out);
        }
        if (sig == QLatin1String("ab")) {
            QList<bool> l;
            arg >> l;
            return ArrayFrom(l, VT_BOOL, out);
        }
        return RPC_X_BAD_STUB_DATA;
    }
    switch (type) {
    case QMetaType::Short:
        out.vt = VT_I2;
        out.iVal = static_cast<int16_t>(in.value<short>());
        return S_OK;
    case QMetaType::Int:
        out.vt = VT_I4;
        out.lVal = in.toInt();
        return S_OK;
    case QMetaType::Double:
        out.vt = VT_R8;
        out.dblVal = in.toDouble();
        return S_OK;
    case QMetaType::Bool:
        out.vt = VT_BOOL;
        out.boolVal = in.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case QMetaType::UChar:
        out.vt = VT_UI1;
        out.bVal = in.value<uchar>();
        return S_OK;
    case QMetaType::UShort:
        out.vt = VT_UI2;
        out.uiVal = in.value<ushort>();
        return S_OK;
    case QMetaType::UInt:
        out.vt = VT_UI4;
        out.ulVal = in.toUInt();
        return S_OK;
    case QMetaType::LongLong:
        out.vt = VT_I8;
        out.llVal = in.toLongLong();
        return S_OK;
    case QMetaType::ULongLong:
        out.vt = VT_UI8;
        out.ullVal = in.toULongLong();
        return S_OK;
    case QMetaType::QString: {
        const QString s = in.toString();
        out.vt = VT_BSTR;
        // The length is passed, so null characters inside the string are kept.
        out.bstrVal = SysAllocStringLen(reinterpret_cast<const char16_t*>(s.utf16()),
                                        static_cast<uint32_t>(s.size()));
        return S_OK;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = in.toByteArray();
        Variant v = Variant::Bytes(b.constData(), static_cast<size_t>(b.size()));
        // The same move as in the "ay" branch: out takes the array and v is reset so as not to
        // free it.
        out = v;
        VariantInit(&v);
        return S_OK;
    }
    case QMetaType::QStringList: {
        const QStringList l = in.toStringList();
        SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<uint32_t>(l.size()));
        if (!sa)
            return E_OUTOFMEMORY;
        // The array takes over each new string; SafeArrayDestroy frees them with it.
        for (qsizetype i = 0; i < l.size(); ++i)
            static_cast<BSTR*>(sa->pvData)[i] =
                SysAllocStringLen(reinterpret_cast<const char16_t*>(l[i].utf16()),
                                  static_cast<uint32_t>(l[i].size()));
        out.vt = VT_ARRAY | VT_BSTR;
        out.parray = sa;
        return S_OK;
    }
    default:
        // An object path has no VARTYPE of its own and is given as a string. Its type id is known
        // only at run time, so it cannot be a case label.
        if (type == qMetaTypeId<QDBusObjectPath>()) {
            Variant t(in.value<QDBusObjectPath>().path().toStdString());
            out = t;
            VariantInit(&t);
            return S_OK;
        }
        return RPC_X_BAD_STUB_DATA;
    }
}

// ---------------------------------------------------------------- server side

QString Transport::ExportObject(IUnknown* object, const QString& peer) {
    // Exports an object to a peer and returns its path. COM promises the same IUnknown pointer for
    // one object whatever interface it was reached by, so that pointer is the key: an object sent
    // twice keeps its id and gets a count of 2 for the peer.
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, identity.PutVoid());
    uint64_t id;
    bool newPeer = false;
    {
        std::lock_guard lock(mutex_);
        auto it = identities_.find(identity.Get());
        if (it == identities_.end()) {
            id = ++nextId_;
            identities_[identity.Get()] = id;
            exported_[id].object = identity;
        } else {
            id = it->second;
        }
        uint32_t& refs = exported_[id].refs[peer];
        // The peer is new if no exported object counted it before. The other entries are searched
        // because one watch serves all objects a program holds.
        if (refs++ == 0) {
            newPeer = true;
            for (const auto& [k, e] : exported_)
                if (k != id && e.refs.count(peer))
                    newPeer = false;
        }
    }
    // Done after the lock is released: Watch can call PeerGone, which takes the same mutex.
    if (newPeer)
        Watch(peer);
    return kRoot + QStringLiteral("/Object_") + QString::number(id);
}

void Transport::Watch(const QString& peer) {
    if (watcher_->watchedServices().contains(peer))
        return;
    watcher_->addWatchedService(peer);
    // A client that went away before the watch began would never be reported.
    if (!connection.interface()->isServiceRegistered(peer).value())
        PeerGone(peer);
}

// Takes back up to count references of one peer. An unknown id or a peer without references is
// ignored, which covers a release that arrives after PeerGone has cleaned up.
void Transport::ReleaseRefs(uint64_t id, const QString& peer, uint32_t count) {
    ComPtr<IUnknown> dropped;
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        auto it = exported_.find(id);
        if (it == exported_.end())
            return;
        auto r = it->second.refs.find(peer);
        if (r == it->second.refs.end())
            return;
        // Stops at zero instead of wrapping round: with 3 references held, a release of 5 leaves
        // 0.
        r->second = count >= r->second ? 0 : r->second - count;
        if (r->second == 0)
            it->second.refs.erase(r);
        if (it->second.refs.empty()) {
            // The object is moved out and not released yet. identities_ is erased by the moved
            // pointer, since the entry no longer has it.
            dropped = std::move(it->second.object);
            identities_.erase(dropped.Get());
            exported_.erase(it);
            empty = exported_.empty();
        }
    }
    // Released outside the lock: the object's destructor may call out.
    dropped.Reset();
    if (empty)
        ExportsEmptied();
}

// Called without mutex_ held, as ExportedCount takes it. The callback is copied and its lock
// released before the call, so it may itself set another callback.
void Transport::ExportsEmptied() {
    std::function<void()> callback;
    {
        std::lock_guard lock(g_exportsEmptyMutex);
        callback = g_exportsEmpty;
    }
    // The release of an object may have handed out another meanwhile.
    if (callback && ExportedCount() == 0)
        callback();
}

// Drops all references of a program that left the bus. Objects that others still hold stay; the
// rest are gathered and released after the lock is gone.
void Transport::PeerGone(const QString& peer) {
    std::vector<ComPtr<IUnknown>> dropped;
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        for (auto it = exported_.begin(); it != exported_.end();) {
            it->second.refs.erase(peer);
            if (it->second.refs.empty()) {
                identities_.erase(it->second.object.Get());
                dropped.push_back(std::move(it->second.object));
                // erase gives the next element; raising the iterator after erasing would use an
                // invalid one.
                it = exported_.erase(it);
            } else {
                ++it;
            }
        }
        // True only if this call removed something, so a peer that held nothing does not set off
        // the callback.
        empty = !dropped.empty() && exported_.empty();
    }
    watcher_->removeWatchedService(peer);
    dropped.clear();
    if (empty)
        ExportsEmptied();
}

void Transport::Reply(const QDBusMessage& message, const QVariantList& args) {
    QDBusMessage reply = message.createReply(args);
    connection.send(reply);
}

// Sends a failure as an error message in the form that ReplyError reads: the description is
// argument 0 and six more values follow. The order must match on both sides.
void Transport::ReplyFailure(const QDBusMessage& message, HRESULT hr, const EXCEPINFO* info,
                             uint32_t argErr) {
    QString description, source, helpFile;
    uint32_t helpContext = 0;
    HRESULT scode = hr;
    // A dispatch exception brings its texts in EXCEPINFO and its own scode. For other failures the
    // scode is the HRESULT itself.
    if (hr == DISP_E_EXCEPTION && info) {
        description = QString::fromStdString(BstrToUtf8(info->bstrDescription));
        source = QString::fromStdString(BstrToUtf8(info->bstrSource));
        helpFile = QString::fromStdString(BstrToUtf8(info->bstrHelpFile));
        helpContext = info->dwHelpContext;
        scode = info->scode;
    } else {
        ComPtr<IErrorInfo> ei;
        // GetErrorInfo also clears the thread's error information, so this text does not turn up
        // again with a later failure.
        if (GetErrorInfo(0, ei.Put()) == S_OK) {
            Bstr d, s;
            ei->GetDescription(d.Put());
            ei->GetSource(s.Put());
            description = QString::fromStdString(d.Utf8());
            source = QString::fromStdString(s.Utf8());
        }
    }
    // The error then has at least the general text for its code.
    if (description.isEmpty())
        description = QString::fromStdString(ErrorMessage(hr));
    QDBusMessage reply = message.createErrorReply(kErrorName, description);
    reply << QVariant(static_cast<int>(hr)) << QVariant(source) << QVariant(helpFile)
          << QVariant(helpContext) << QVariant(argErr) << QVariant(static_cast<int>(scode));
    connection.send(reply);
}

namespace {

const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");

// The interfaces every path answers besides its own, as introspection shows them.
const char kStandardInterfaces[] =
    "<interface name=\"org.freedesktop.DBus.Introspectable\">"
    "<method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Peer\">"
    "<method name=\"Ping\"/>"
    "<method name=\"GetMachineId\"><arg name=\"machine_uuid\" type=\"s\" "
    "direction=\"out\"/></method>"
    "</interface>";

const char kClassInterface[] =
    "<interface name=\"org.korvane.lumetrik.COM\">"
    "<method name=\"CreateInstance\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"object\" type=\"v\" direction=\"out\"/></method>"
    "</interface>";

// Written by hand, apart from the dispatch in Handle: a member added there shows up in
// introspection only if it is added here too.
const char kObjectInterface[] =
    "<interface name=\"org.korvane.lumetrik.COM\">"
    "<method name=\"Invoke\"><arg name=\"dispid\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"flags\" type=\"q\" direction=\"in\"/><arg name=\"arguments\" type=\"av\" "
    "direction=\"in\"/>"
    "<arg name=\"named\" type=\"ai\" direction=\"in\"/><arg name=\"result\" type=\"v\" "
    "direction=\"out\"/>"
    "<arg name=\"references\" type=\"av\" direction=\"out\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"GetIDsOfNames\"><arg name=\"names\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/><arg name=\"dispids\" type=\"ai\" "
    "direction=\"out\"/></method>"
    "<method name=\"Release\"><arg name=\"count\" type=\"u\" direction=\"in\"/></method>"
    "<method name=\"AddRefFor\"><arg name=\"peer\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"QueryInterface\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"answers\" type=\"b\" direction=\"out\"/></method>"
    "<method name=\"FindConnectionPoint\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/><arg name=\"point\" type=\"v\" "
    "direction=\"out\"/></method>"
    "<method name=\"Advise\"><arg name=\"sink\" type=\"v\" direction=\"in\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/><arg name=\"cookie\" type=\"u\" "
    "direction=\"out\"/></method>"
    "<method name=\"Unadvise\"><arg name=\"cookie\" type=\"u\" direction=\"in\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"GetConnectionInterface\"><arg name=\"hresult\" type=\"i\" "
    "direction=\"out\"/><arg name=\"iid\" type=\"s\" direction=\"out\"/></method>"
    "<method name=\"GetConnectionPointContainer\"><arg name=\"hresult\" type=\"i\" "
    "direction=\"out\"/><arg name=\"container\" type=\"v\" direction=\"out\"/></method>"
    "</interface>";

// An enumerator's methods: each answers the HRESULT first.
const char kEnumeratorInterface[] =
    "<interface name=\"org.korvane.lumetrik.COM\">"
    "<method name=\"Next\"><arg name=\"count\" type=\"u\" direction=\"in\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/><arg name=\"items\" type=\"av\" "
    "direction=\"out\"/></method>"
    "<method name=\"Skip\"><arg name=\"count\" type=\"u\" direction=\"in\"/>"
    "<arg name=\"hresult\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"Reset\"><arg name=\"hresult\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"Clone\"><arg name=\"hresult\" type=\"i\" direction=\"out\"/>"
    "<arg name=\"object\" type=\"v\" direction=\"out\"/></method>"
    "<method name=\"QueryInterface\"><arg name=\"iid\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"answers\" type=\"b\" direction=\"out\"/></method>"
    "<method name=\"Release\"><arg name=\"count\" type=\"u\" direction=\"in\"/></method>"
    "<method name=\"AddRefFor\"><arg name=\"peer\" type=\"s\" direction=\"in\"/></method>"
    "</interface>";

const char kDocType[] =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n";

} // namespace

// An object is served only to a program that holds a reference to it (it received the
// object, or a holder handed it on): another client cannot reach it by guessing its path.
// Null otherwise, as for an object that no longer exists, so a guess learns nothing.
ComPtr<IUnknown> Transport::HeldObject(uint64_t id, const QString& peer) {
    std::lock_guard lock(mutex_);
    auto it = exported_.find(id);
    if (it == exported_.end() || !it->second.refs.count(peer))
        return nullptr;
    // The returned reference is counted, so the object lives through the call even if the peer's
    // last reference is released meanwhile.
    return it->second.object;
}

// Routes one incoming message by its interface and path. Returning false leaves the message to Qt;
// true means it was dealt with here. For received messages, service() is the sender's bus name,
// and the reference checks rest on it.
bool Transport::Handle(const QDBusMessage& message) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Ping and GetMachineId are answered by the connection itself.
    if (message.interface() == kPeer)
        return false;
    const QString path = message.path();
    const QString member = message.member();
    if (message.interface() == kIntrospectable) {
        HandleIntrospect(message);
        return true;
    }
    // A class needs no reference: this is where a client gets its first object. The tail after 4 +
    // 7 characters is the class id in hex.
    if (path.startsWith(kRoot + QStringLiteral("/Class_"))) {
        if (member == QLatin1String("CreateInstance"))
            HandleCreate(message, path.mid(kRoot.size() + 7));
        else
            ReplyFailure(message, DISP_E_MEMBERNOTFOUND, nullptr, 0);
        return true;
    }
    bool ok = false;
    const uint64_t id = path.startsWith(kRoot + QStringLiteral("/Object_"))
                            ? path.mid(kRoot.size() + 8).toULongLong(&ok)
                            : 0;
    // A malformed path, an unknown id and an object the sender does not hold all end in the same
    // null, and so in the same error.
    ComPtr<IUnknown> object = ok ? HeldObject(id, message.service()) : nullptr;
    if (!object) {
        ReplyFailure(message, RPC_E_DISCONNECTED, nullptr, 0);
        return true;
    }
    if (member == QLatin1String("Invoke"))
        HandleInvoke(message, object.Get());
    else if (member == QLatin1String("GetIDsOfNames"))
        HandleNames(message, object.Get());
    else if (member == QLatin1String("Release")) {
        const QVariantList a = message.arguments();
        // A proxy sends its full count here; a client that gives none releases one reference.
        ReleaseRefs(id, message.service(), a.isEmpty() ? 1u : a[0].toUInt());
        Reply(message, {});
    } else if (member == QLatin1String("AddRefFor")) {
        const QVariantList a = message.arguments();
        // The sender holds the object and passes it on, so one reference is counted for the
        // program it names. The path is not needed: the sender already has it.
        if (!a.isEmpty())
            ExportObject(object.Get(), a[0].toString());
        Reply(message, {});
    } else if (member == QLatin1String("QueryInterface")) {
        const QVariantList a = message.arguments();
        const auto iid = a.isEmpty() ? std::nullopt : ParseGuid(a[0].toString().toStdString());
        ComPtr<IUnknown> answered;
        // Only yes or no is sent. The queried pointer is released when answered goes out of scope,
        // so asking leaves no reference behind.
        const bool yes = iid && SUCCEEDED(object->QueryInterface(*iid, answered.PutVoid()));
        Reply(message, {QVariant(yes)});
    } else if (member == QLatin1String("Next") || member == QLatin1String("Skip") ||
               member == QLatin1String("Reset") || member == QLatin1String("Clone")) {
        HandleEnum(message, object.Get());
    } else if (member == QLatin1String("FindConnectionPoint") ||
               member == QLatin1String("Advise") || member == QLatin1String("Unadvise") ||
               member == QLatin1String("GetConnectionInterface") ||
               member == QLatin1String("GetConnectionPointContainer")) {
        HandleConnection(message, object.Get());
    } else {
        ReplyFailure(message, DISP_E_MEMBERNOTFOUND, nullptr, 0);
    }
    return true;
}

// Introspection shows the caller what it may call: under "/com" the published classes and
// the objects it holds, on each of them its methods.
void Transport::HandleIntrospect(const QDBusMessage& message) {
    if (message.member() != QLatin1String("Introspect")) {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("No such method of the introspection interface")));
        return;
    }
    const QString path = message.path();
    const QString caller = message.service();
    QString xml = QString::fromLatin1(kDocType) + QStringLiteral("<node>");
    if (path == kRoot) {
        xml += QString::fromLatin1(kStandardInterfaces);
        QStringList nodes;
        // Each entry is the last part of a path that Handle accepts, so a tool that walks the tree
        // arrives at valid addresses.
        for (const auto& [hex, p] : published_)
            nodes.append(QStringLiteral("Class_") + hex);
        {
            std::lock_guard lock(mutex_);
            std::vector<uint64_t> held;
            for (const auto& [id, e] : exported_)
                if (e.refs.count(caller))
                    held.push_back(id);
            // The map has no fixed order; sorting the ids makes the listing the same from one call
            // to the next.
            std::sort(held.begin(), held.end());
            for (uint64_t id : held)
                nodes.append(QStringLiteral("Object_") + QString::number(id));
        }
        for (const QString& n : nodes)
            xml += QStringLiteral("<node name=\"") + n + QStringLiteral("\"/>");
    } else if (path.startsWith(kRoot + QStringLiteral("/Class_")) &&
               published_.count(path.mid(kRoot.size() + 7))) {
        xml += QString::fromLatin1(kClassInterface) + QString::fromLatin1(kStandardInterfaces);
    } else {
        bool ok = false;
        const uint64_t id = path.startsWith(kRoot + QStringLiteral("/Object_"))
                                ? path.mid(kRoot.size() + 8).toULongLong(&ok)
                                : 0;
        // Gives the same answer whether the object does not exist or belongs to other holders.
        if (!ok || !HeldObject(id, caller)) {
            ReplyFailure(message, RPC_E_DISCONNECTED, nullptr, 0);
            return;
        }
        ComPtr<IUnknown> object = HeldObject(id, caller);
        ComPtr<IEnumVARIANT> enumerator;
        // Enumerators are described by their own set of members, other objects by the dispatch and
        // connection-point set.
        const bool enumerates =
            SUCCEEDED(object->QueryInterface(IEnumVARIANT::kIid, enumerator.PutVoid()));
        xml += QString::fromLatin1(enumerates ? kEnumeratorInterface : kObjectInterface) +
               QString::fromLatin1(kStandardInterfaces);
    }
    xml += QStringLiteral("</node>\n");
    Reply(message, {QVariant(xml)});
}

void Transport::HandleCreate(const QDBusMessage& message, const QString& hex) {
    auto it = published_.find(hex);
    if (it == published_.end()) {
        ReplyFailure(message, REGDB_E_CLASSNOTREG, nullptr, 0);
        return;
    }
    // An own reference, so the class object survives the creation even if the entry is removed
    // while it runs.
    ComPtr<IUnknown> classObject = it->second.classObject;
    const bool singleUse = it->second.flags == REGCLS_SINGLEUSE;
    const QVariantList a = message.arguments();
    // Without an argument the client gets plain IUnknown; text that is no valid id is refused and
    // does not fall back to that.
    const auto iid =
        a.isEmpty() ? std::optional<GUID>(IID_IUnknown) : ParseGuid(a[0].toString().toStdString());
    if (!iid) {
        ReplyFailure(message, E_INVALIDARG, nullptr, 0);
        return;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = classObject->QueryInterface(IID_IClassFactory, factory.PutVoid());
    ComPtr<IUnknown> made;
    if (SUCCEEDED(hr))
        hr = factory->CreateInstance(nullptr, *iid, made.PutVoid());
    if (FAILED(hr)) {
        ReplyFailure(message, hr, nullptr, 0);
        return;
    }
    if (singleUse) {
        // A single-use class object serves one creation; the next client starts a new server.
        connection.unregisterService(it->second.name);
        published_.erase(it);
    }
    QVariant ref;
    // The reference is exported as VT_UNKNOWN and counted for the calling program, which from then
    // on may address the object.
    hr = RefToWire(made.Get(), VT_UNKNOWN, message.service(), ref);
    if (FAILED(hr)) {
        ReplyFailure(message, hr, nullptr, 0);
        return;
    }
    Reply(message, {QVariant::fromValue(QDBusVariant(ref))});
}

// Next, Skip, Reset and Clone of an enumerator: the HRESULT first (S_FALSE is an answer,
// not a failure), then what the method gives.
void Transport::HandleEnum(const QDBusMessage& message, IUnknown* object) {
    ComPtr<IEnumVARIANT> enumerator;
    if (FAILED(object->QueryInterface(IEnumVARIANT::kIid, enumerator.PutVoid()))) {
        ReplyFailure(message, E_NOINTERFACE, nullptr, 0);
        return;
    }
    const QString member = message.member();
    const QVariantList a = message.arguments();
    const QString peer = message.service();
    if (member == QLatin1String("Next")) {
        // A client asks for what it can take; a count beyond any collection is cut.
        constexpr uint32_t kMostPerCall = 4096;
        const uint32_t count = std::min(a.isEmpty() ? 1u : a[0].toUInt(), kMostPerCall);
        // The elements start zeroed, which is VT_EMPTY, so the enumerator gets valid empty
        // variants to fill.
        std::vector<VARIANT> items(count);
        ULONG fetched = 0;
        HRESULT hr = enumerator->Next(count, items.data(), &fetched);
        QVariantList wire;
        // The loop goes on after a failed conversion, so that the remaining items are still
        // cleared; only the conversion stops. The first error then decides the reply.
        for (ULONG i = 0; i < fetched; ++i) {
            QVariant w;
            if (SUCCEEDED(hr)) {
                const HRESULT conv = ToWire(items[i], peer, w);
                if (FAILED(conv))
                    hr = conv;
                else
                    wire.append(QVariant::fromValue(QDBusVariant(w)));
            }
            VariantClear(&items[i]);
        }
        if (FAILED(hr)) {
            ReplyFailure(message, hr, nullptr, 0);
            return;
        }
        Reply(message, {QVariant(static_cast<int>(hr)), QVariant::fromValue(wire)});
    } else if (member == QLatin1String("Skip")) {
        // Without an argument one element is skipped, as Next fetches one.
        Reply(message,
              {QVariant(static_cast<int>(enumerator->Skip(a.isEmpty() ? 1u : a[0].toUInt())))});
    } else if (member == QLatin1String("Reset")) {
        Reply(message, {QVariant(static_cast<int>(enumerator->Reset()))});
    } else {
        ComPtr<IEnumVARIANT> copy;
        // The copy is a new object for the client, exported under its own id and released on its
        // own.
        HRESULT hr = enumerator->Clone(copy.Put());
        QVariant ref;
        if (SUCCEEDED(hr))
            hr = RefToWire(copy.Get(), VT_UNKNOWN, peer, ref);
        if (FAILED(hr)) {
            ReplyFailure(message, hr, nullptr, 0);
            return;
        }
        Reply(message, {QVariant(static_cast<int>(hr)), QVariant::fromValue(QDBusVariant(ref))});
    }
}

// The connection-point members: the HRESULT first (a refusal such as
// CONNECT_E_NOCONNECTION is an answer), then what the member gives. A sink that a client
// advises arrives as a proxy of the client's object, so the events reach that program.
void Transport::HandleConnection(const QDBusMessage& message, IUnknown* object) {
    const QString member = message.member();
    const QVariantList a = message.arguments();
    const QString peer = message.service();
    if (member == QLatin1String("FindConnectionPoint")) {
        ComPtr<IConnectionPointContainer> container;
        const auto iid = a.isEmpty() ? std::nullopt : ParseGuid(a[0].toString().toStdString());
        HRESULT hr = object->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid());
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(hr))
            hr = iid ? container->FindConnectionPoint(*iid, point.Put()) : E_INVALIDARG;
        // The reply has two values in either case. On failure this empty mark takes the second
        // place, and the client reads the HRESULT before it looks there.
        QVariant ref = MarkedValue(VT_EMPTY, QVariant(int(0)));
        if (SUCCEEDED(hr))
            hr = RefToWire(point.Get(), VT_UNKNOWN, peer, ref);
        Reply(message, {QVariant(static_cast<int>(hr)), QVariant::fromValue(QDBusVariant(ref))});
        return;
    }
    ComPtr<IConnectionPoint> point;
    if (FAILED(object->QueryInterface(IConnectionPoint::kIid, point.PutVoid()))) {
        ReplyFailure(message, E_NOINTERFACE, nullptr, 0);
        return;
    }
    if (member == QLatin1String("Advise")) {
        Variant sink;
        // FromWire turns the client's reference into a proxy, or into the real object if it
        // belongs to this program. The local variant holds it until the end of the call; the
        // connection point must take its own reference to keep the sink longer.
        HRESULT hr = a.isEmpty() ? E_POINTER : FromWire(a[0], sink);
        uint32_t cookie = 0;
        if (SUCCEEDED(hr))
            hr = (sink.vt == VT_DISPATCH || sink.vt == VT_UNKNOWN) && sink.punkVal
                     ? point->Advise(sink.punkVal, &cookie)
                     : E_POINTER;
        Reply(message, {QVariant(static_cast<int>(hr)), QVariant(static_cast<uint>(cookie))});
    } else if (member == QLatin1String("Unadvise")) {
        const HRESULT hr = point->Unadvise(a.isEmpty() ? 0u : a[0].toUInt());
        Reply(message, {QVariant(static_cast<int>(hr))});
    } else if (member == QLatin1String("GetConnectionInterface")) {
        // Zeroed, so that a refusal still has an id to send; the client tests the HRESULT first.
        IID iid{};
        const HRESULT hr = point->GetConnectionInterface(&iid);
        Reply(message, {QVariant(static_cast<int>(hr)),
                        QVariant(QString::fromStdString(GuidToString(iid)))});
    } else {
        ComPtr<IConnectionPointContainer> container;
        HRESULT hr = point->GetConnectionPointContainer(container.Put());
        QVariant ref = MarkedValue(VT_EMPTY, QVariant(int(0)));
        if (SUCCEEDED(hr))
            hr = RefToWire(container.Get(), VT_UNKNOWN, peer, ref);
        Reply(message, {QVariant(static_cast<int>(hr)), QVariant::fromValue(QDBusVariant(ref))});
    }
}

// Maps names to ids on the server's object. The HRESULT goes as an ordinary result, because an
// unknown name still leaves useful ids for the others, and an error reply would lose them.
void Transport::HandleNames(const QDBusMessage& message, IUnknown* object) {
    ComPtr<IDispatch> disp;
    if (FAILED(object->QueryInterface(IID_IDispatch, disp.PutVoid()))) {
        ReplyFailure(message, E_NOINTERFACE, nullptr, 0);
        return;
    }
    const QStringList names = message.arguments().value(0).toStringList();
    std::vector<std::u16string> wide;
    std::vector<OLECHAR*> ptrs;
    for (const QString& n : names)
        wide.emplace_back(reinterpret_cast<const char16_t*>(n.utf16()), n.size());
    // The pointers are taken in a second loop because wide moves its strings as it grows, and a
    // short string keeps its text inside the moved object.
    for (auto& w : wide)
        ptrs.push_back(w.data());
    // Preset, so a name that the object leaves untouched reads as unknown on the client's side.
    std::vector<DISPID> ids(ptrs.size(), DISPID_UNKNOWN);
    const HRESULT hr = ptrs.empty()
                           ? S_OK
                           : disp->GetIDsOfNames(IID_NULL, ptrs.data(),
                                                 static_cast<uint32_t>(ptrs.size()), 0, ids.data());
    QList<int> out(ids.begin(), ids.end());
    Reply(message, {QVariant(static_cast<int>(hr)), QVariant::fromValue(out)});
}

// Rebuilds the DISPPARAMS that the client's caller passed, calls the object and sends back the
// result, the changed by-reference arguments and the success code. The arguments keep their order
// throughout, so argErr and the returned values need no index conversion.
void Transport::HandleInvoke(const QDBusMessage& message, IUnknown* object) {
    ComPtr<IDispatch> disp;
    if (FAILED(object->QueryInterface(IID_IDispatch, disp.PutVoid()))) {
        ReplyFailure(message, E_NOINTERFACE, nullptr, 0);
        return;
    }
    const QVariantList a = message.arguments();
    if (a.size() < 4) {
        ReplyFailure(message, RPC_X_BAD_STUB_DATA, nullptr, 0);
        return;
    }
    const DISPID member = a[0].toInt();
    const uint16_t flags = static_cast<uint16_t>(a[1].toUInt());
    Variant wireArgs;
    HRESULT hr = FromWire(a[2], wireArgs);
    if (FAILED(hr) || wireArgs.vt != (VT_ARRAY | VT_VARIANT)) {
        ReplyFailure(message, FAILED(hr) ? hr : RPC_X_BAD_STUB_DATA, nullptr, 0);
        return;
    }
    QList<int> named;
    // A bus message brings the ids as an unread argument; the other branch takes a list that is
    // already decoded.
    if (a[3].metaType().id() == qMetaTypeId<QDBusArgument>())
        a[3].value<QDBusArgument>() >> named;
    else
        named = a[3].value<QList<int>>();
    const uint32_t n = SafeArrayCount(wireArgs.parray);
    // Named arguments are part of the whole list, so there cannot be more ids than arguments.
    if (static_cast<uint32_t>(named.size()) > n) {
        ReplyFailure(message, E_INVALIDARG, nullptr, 0);
        return;
    }
    // storage owns each value; args holds the value or a reference to it.
    std::vector<Variant> storage(n);
    std::vector<VARIANT> args(n);
    std::vector<bool> byRef(n, false);
    VARIANT* wire = static_cast<VARIANT*>(wireArgs.parray->pvData);
    for (uint32_t i = 0; i < n; ++i) {
        // FromWire left a 1 here for an argument that was sent by reference. It is noted and
        // cleared, so that the callee gets the reserved field as zero.
        byRef[i] = wire[i].wReserved1 == 1;
        wire[i].wReserved1 = 0;
        storage[i] = Variant::Take(wire[i]);
        if (byRef[i]) {
            VARIANT& r = args[i];
            VariantInit(&r);
            // An empty value has no type to point at, so the callee gets a reference to the whole
            // variant and can store a value of any type. storage[i] receives it directly.
            if (storage[i].vt == VT_EMPTY || storage[i].vt == VT_NULL) {
                r.vt = VT_BYREF | VT_VARIANT;
                r.pvarVal = &storage[i];
            } else {
                // The reference has the type of the value that arrived. An [in,out] VT_I4 of 5
                // becomes VT_BYREF | VT_I4 pointing into storage[i]; if the callee writes 7, the 7
                // is there to be sent back. The vector must not change size while args points into
                // it.
                r.vt = VT_BYREF | storage[i].vt;
                r.byref = (storage[i].vt & VT_ARRAY) ? static_cast<void*>(&storage[i].parray)
                                                     : static_cast<void*>(&storage[i].llVal);
            }
        } else {
            // Copies the fields without a new owner: args is not cleared at the end, and storage
            // frees the value once.
            args[i] = storage[i];
        }
    }
    std::vector<DISPID> namedIds(named.begin(), named.end());
    DISPPARAMS params{n ? args.data() : nullptr, namedIds.empty() ? nullptr : namedIds.data(), n,
                      static_cast<uint32_t>(namedIds.size())};
    Variant result;
    EXCEPINFO info{};
    uint32_t argErr = 0;
    {
        // Served calls nest (a server may call back while it waits); the innermost
        // caller is the current one.
        const QString previous = g_currentCaller;
        g_currentCaller = message.service();
        hr = disp->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &info,
                          &argErr);
        g_currentCaller = previous;
    }
    if (FAILED(hr)) {
        ReplyFailure(message, hr, &info, argErr);
        ClearExcepInfo(&info);
        return;
    }
    ClearExcepInfo(&info);
    const HRESULT success = hr; // S_FALSE ("no value") is an answer the caller must see
    QVariant wireResult;
    hr = ToWire(result, message.service(), wireResult);
    // One entry per argument, with an empty mark for those passed by value, so the client can
    // match them by index.
    QVariantList outArgs;
    for (uint32_t i = 0; i < n && SUCCEEDED(hr); ++i) {
        QVariant w;
        if (byRef[i])
            hr = ToWire(storage[i], message.service(), w);
        else
            w = MarkedValue(VT_EMPTY, QVariant(int(0)));
        outArgs.append(QVariant::fromValue(QDBusVariant(w)));
    }
    // A result that cannot be sent makes the whole call fail, although the method itself has run.
    if (FAILED(hr)) {
        ReplyFailure(message, hr, nullptr, 0);
        return;
    }
    Reply(message, {QVariant::fromValue(QDBusVariant(wireResult)), QVariant::fromValue(outArgs),
                    QVariant(static_cast<int>(success))});
}

// ---------------------------------------------------------------- client side

void Transport::ReleaseProxy(BusProxy* proxy) {
    QDBusMessage m = QDBusMessage::createMethodCall(proxy->Service(), proxy->Path(), kInterface,
                                                    QStringLiteral("Release"));
    // Gives back in one message all the references that arrived for this proxy. BusProxy::Release
    // has already taken it out of the map, so RefFromWire cannot raise the number any more.
    m << QVariant(static_cast<uint>(proxy->remoteRefs.load()));
    // If the owner is gone, nothing is left to release, and the bus should not start a new server
    // for this message.
    m.setAutoStartService(false);
    connection.send(m);
}

// The count is examined under proxyMutex, because RefFromWire can hand out this proxy again for as
// long as the map lists it. If other references remain, one is dropped under the lock; for the
// last one the map entry goes first, then the owner is told, and then the proxy dies. Without a
// transport only the local count is left to lower.
ULONG BusProxy::Release() {
    Transport* t = g_transport;
    if (!t)
        return ComObject::Release();
    ULONG n;
    {
        std::lock_guard lock(t->proxyMutex);
        n = ComObject::RefCount() - 1;
        if (n == 0)
            t->proxies.erase({service_, path_});
        else
            return ComObject::Release();
    }
    t->ReleaseProxy(this);
    return ComObject::Release();
}

// Sends all names in one message, so a member and its argument names cost one round trip. The
// locale is not passed on, and the server uses 0.
HRESULT BusProxy::GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID, DISPID* ids) {
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (!g_transport)
        return RPC_E_DISCONNECTED;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    QStringList list;
    for (uint32_t i = 0; i < count; ++i)
        list.append(QString::fromUtf16(names[i] ? names[i] : u""));
    QDBusMessage m = QDBusMessage::createMethodCall(service_, path_, kInterface,
                                                    QStringLiteral("GetIDsOfNames"));
    m << list;
    QDBusMessage reply;
    g_transport->Call(m, timeout_.load(), reply);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return g_transport->ReplyError(reply, service_, nullptr, nullptr);
    const QVariantList a = reply.arguments();
    if (a.size() < 2)
        return RPC_X_BAD_STUB_DATA;
    QList<int> got;
    // A reply from the bus brings the ids as an unread argument; the other branch takes a decoded
    // list.
    if (a[1].metaType().id() == qMetaTypeId<QDBusArgument>())
        a[1].value<QDBusArgument>() >> got;
    else
        got = a[1].value<QList<int>>();
    // A reply with fewer ids than names leaves the rest unknown and not uninitialised.
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = i < static_cast<uint32_t>(got.size()) ? got[i] : DISPID_UNKNOWN;
    return a[0].toInt();
}

// Sends the call and waits, then writes changed values back through the caller's by-reference
// arguments before it hands over the result. HandleInvoke answers in this layout: the result, the
// list of references, the success code.
HRESULT BusProxy::Invoke(DISPID member, REFIID iid, LCID, uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) {
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    Transport* t = g_transport;
    if (!t)
        return RPC_E_DISCONNECTED;
    // A caller may pass no parameters at all; the empty set lets the rest run without a special
    // case.
    static DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    QVariantList args;
    for (uint32_t i = 0; i < params->cArgs; ++i) {
        QVariant w;
        const HRESULT hr = t->ToWire(params->rgvarg[i], service_, w);
        if (FAILED(hr)) {
            // The index counts in rgvarg order, as the callee's own argErr does, so the caller
            // reads both in the same way.
            if (argErr)
                *argErr = i;
            return hr;
        }
        args.append(QVariant::fromValue(QDBusVariant(w)));
    }
    QList<int> named;
    for (uint32_t i = 0; i < params->cNamedArgs; ++i)
        named.append(params->rgdispidNamedArgs[i]);
    QDBusMessage m =
        QDBusMessage::createMethodCall(service_, path_, kInterface, QStringLiteral("Invoke"));
    m << QVariant(static_cast<int>(member)) << QVariant::fromValue(static_cast<ushort>(flags))
      << QVariant::fromValue(args) << QVariant::fromValue(named);
    QDBusMessage reply;
    t->Call(m, timeout_.load(), reply);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return t->ReplyError(reply, service_, excepInfo, argErr);
    const QVariantList a = reply.arguments();
    if (a.size() < 2)
        return RPC_X_BAD_STUB_DATA;
    Variant value;
    HRESULT hr = t->FromWire(a[0], value);
    if (FAILED(hr))
        return hr;
    Variant outs;
    hr = t->FromWire(a[1], outs);
    if (FAILED(hr))
        return hr;
    // Values are matched by position, so a list of another length is left alone and the caller's
    // variables keep what they had.
    if (outs.vt == (VT_ARRAY | VT_VARIANT) && SafeArrayCount(outs.parray) == params->cArgs) {
        VARIANT* o = static_cast<VARIANT*>(outs.parray->pvData);
        for (uint32_t i = 0; i < params->cArgs; ++i) {
            VARIANT& arg = params->rgvarg[i];
            if (!(arg.vt & VT_BYREF) || !arg.byref)
                continue;
            const VARTYPE base = arg.vt & ~VT_BYREF;
            // A VARIANT variable accepts any type, so the value is stored as it came. VariantCopy
            // frees the old content itself.
            if (base == VT_VARIANT) {
                VariantCopy(arg.pvarVal, &o[i]);
                continue;
            }
            Variant converted;
            // The variable has a fixed type, so the value is converted to it: an I4 of 7 for a
            // VT_BYREF | VT_I2 argument is stored as a two-byte 7. If it does not convert, the
            // variable keeps its old value.
            if (FAILED(VariantChangeType(&converted, &o[i], 0, base)))
                continue;
            // The callee replaced the value: the old one is freed, as [in,out] requires.
            if (base & VT_ARRAY) {
                SafeArrayDestroy(*arg.pparray);
                *arg.pparray = std::exchange(converted.parray, nullptr);
            } else if (base == VT_BSTR) {
                SysFreeString(*arg.pbstrVal);
                *arg.pbstrVal = std::exchange(converted.bstrVal, nullptr);
            } else if (base == VT_DISPATCH || base == VT_UNKNOWN) {
                if (*arg.ppunkVal)
                    (*arg.ppunkVal)->Release();
                *arg.ppunkVal = std::exchange(converted.punkVal, nullptr);
            } else {
                // Exactly the size of the type is written, since the variable may be smaller than
                // the variant's union.
                std::memcpy(arg.byref, &converted.llVal, ElementSize(base));
            }
            // The caller's variable owns the value now; marking converted empty keeps its
            // destructor from freeing it a second time.
            converted.vt = VT_EMPTY;
        }
    }
    if (result)
        value.Detach(result);
    // The callee's success code; a server that sends none answered S_OK.
    const HRESULT success = a.size() >= 3 ? static_cast<HRESULT>(a[2].toInt()) : S_OK;
    // Failures travel as error replies, so a success code is expected here. S_FALSE passes
    // through, while a failure code in this place is given as S_OK.
    return SUCCEEDED(success) ? success : S_OK;
}

// The lock is dropped for the remote call and taken again to store the answer. Two queries at the
// same time may both ask and both add an entry; the search takes the first.
bool BusProxy::RemoteAnswers(REFIID iid) {
    {
        std::lock_guard lock(answersMutex_);
        for (const auto& [known, answers] : answers_)
            if (known == iid)
                return answers;
    }
    Transport* t = g_transport;
    if (!t)
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(service_, path_, kInterface,
                                                    QStringLiteral("QueryInterface"));
    m << QString::fromStdString(GuidToString(iid));
    QDBusMessage reply;
    t->Call(m, timeout_.load(), reply);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty())
        return false; // not remembered: the next query asks again
    const bool answers = reply.arguments()[0].toBool();
    std::lock_guard lock(answersMutex_);
    answers_.emplace_back(iid, answers);
    return answers;
}

// The common path of the methods whose reply begins with an HRESULT. A transport error and a
// refusal by the object both come back as a failure, so callers test one value and read the rest
// of the reply only on success.
HRESULT BusProxy::CallForResult(const QString& member, const QVariantList& args,
                                QDBusMessage& reply) {
    Transport* t = g_transport;
    if (!t)
        return RPC_E_DISCONNECTED;
    QDBusMessage m = QDBusMessage::createMethodCall(service_, path_, kInterface, member);
    m.setArguments(args);
    t->Call(m, timeout_.load(), reply);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return t->ReplyError(reply, service_, nullptr, nullptr);
    const QVariantList a = reply.arguments();
    if (a.isEmpty())
        return RPC_X_BAD_STUB_DATA;
    return a[0].toInt();
}

// Reads the object at position 1 of a reply whose HRESULT was a success. made holds the arrived
// reference until the end, and QueryInterface gives the caller one of its own.
HRESULT BusProxy::ObjectResult(const QDBusMessage& reply, REFIID iid, void** object) {
    const QVariantList a = reply.arguments();
    if (a.size() < 2)
        return RPC_X_BAD_STUB_DATA;
    Variant made;
    const HRESULT hr = g_transport->FromWire(a[1], made);
    if (FAILED(hr))
        return hr;
    if ((made.vt != VT_UNKNOWN && made.vt != VT_DISPATCH) || !made.punkVal)
        return E_UNEXPECTED;
    // On a proxy this query asks the owner whether the object has the interface, so it may cost
    // another round trip.
    return made.punkVal->QueryInterface(iid, object);
}

// The point is a remote object too, and the caller gets a second proxy for it. The out pointer is
// null on each failure.
HRESULT BusProxy::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    QDBusMessage reply;
    const HRESULT hr = CallForResult(QStringLiteral("FindConnectionPoint"),
                                     {QVariant(QString::fromStdString(GuidToString(iid)))}, reply);
    if (FAILED(hr))
        return hr;
    return ObjectResult(reply, IConnectionPoint::kIid, reinterpret_cast<void**>(point));
}

HRESULT BusProxy::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container)
        return E_POINTER;
    *container = nullptr;
    QDBusMessage reply;
    const HRESULT hr = CallForResult(QStringLiteral("GetConnectionPointContainer"), {}, reply);
    if (FAILED(hr))
        return hr;
    return ObjectResult(reply, IConnectionPointContainer::kIid,
                        reinterpret_cast<void**>(container));
}

// Two checks are needed: the HRESULT tells whether the point answered, and ParseGuid tells whether
// the text is an id.
HRESULT BusProxy::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    QDBusMessage reply;
    const HRESULT hr = CallForResult(QStringLiteral("GetConnectionInterface"), {}, reply);
    if (FAILED(hr))
        return hr;
    const QVariantList a = reply.arguments();
    const auto parsed = a.size() < 2 ? std::nullopt : ParseGuid(a[1].toString().toStdString());
    if (!parsed)
        return RPC_X_BAD_STUB_DATA;
    *iid = *parsed;
    return hr;
}

// The sink goes as a reference to this program's object: the owner of the point calls it
// here when it fires, and releases it when it lets go of the sink.
HRESULT BusProxy::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    Transport* t = g_transport;
    if (!t)
        return RPC_E_DISCONNECTED;
    ComPtr<IDispatch> dispatch;
    // Events reach the sink as Invoke messages, so one that does not answer IDispatch cannot be
    // connected.
    if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())))
        return CONNECT_E_CANNOTCONNECT;
    QVariant wire;
    // Exports the sink and counts a reference for the point's owner, which allows that program to
    // call it.
    HRESULT hr = t->RefToWire(dispatch.Get(), VT_DISPATCH, service_, wire);
    if (FAILED(hr))
        return hr;
    QDBusMessage reply;
    hr = CallForResult(QStringLiteral("Advise"), {QVariant::fromValue(QDBusVariant(wire))}, reply);
    if (FAILED(hr))
        return hr;
    const QVariantList a = reply.arguments();
    if (a.size() < 2)
        return RPC_X_BAD_STUB_DATA;
    *cookie = a[1].toUInt();
    return hr;
}

HRESULT BusProxy::Unadvise(uint32_t cookie) {
    QDBusMessage reply;
    return CallForResult(QStringLiteral("Unadvise"), {QVariant(static_cast<uint>(cookie))}, reply);
}

// fetched may be null only when at most one item is asked for, since the caller could not
// otherwise know how many arrived.
HRESULT BusProxy::Next(ULONG count, VARIANT* items, ULONG* fetched) {
    if (!items || (count > 1 && !fetched))
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    QDBusMessage reply;
    HRESULT hr = CallForResult(QStringLiteral("Next"), {QVariant(static_cast<uint>(count))}, reply);
    if (FAILED(hr))
        return hr;
    const QVariantList a = reply.arguments();
    if (a.size() < 2)
        return RPC_X_BAD_STUB_DATA;
    Variant list;
    const HRESULT conv = g_transport->FromWire(a[1], list);
    if (FAILED(conv))
        return conv;
    ULONG n = 0;
    if (list.vt == (VT_ARRAY | VT_VARIANT)) {
        VARIANT* got = static_cast<VARIANT*>(list.parray->pvData);
        // Limited by the caller's array, so a longer answer is not written past its end.
        const ULONG size = std::min<ULONG>(SafeArrayCount(list.parray), count);
        for (; n < size; ++n) {
            // The caller's array may be uninitialised, and VariantCopy frees what its target
            // holds; without this it would act on garbage.
            VariantInit(&items[n]);
            VariantCopy(&items[n], &got[n]);
        }
    }
    if (fetched)
        *fetched = n;
    // Computed from what arrived: 3 items for a count of 5 give S_FALSE.
    return n == count ? S_OK : S_FALSE;
}

HRESULT BusProxy::Skip(ULONG count) {
    QDBusMessage reply;
    return CallForResult(QStringLiteral("Skip"), {QVariant(static_cast<uint>(count))}, reply);
}

HRESULT BusProxy::Reset() {
    QDBusMessage reply;
    return CallForResult(QStringLiteral("Reset"), {}, reply);
}

// The enumeration state lives in the owner, so the copy is made there, and the caller gets a
// separate proxy for it.
HRESULT BusProxy::Clone(IEnumVARIANT** copy) {
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    QDBusMessage reply;
    HRESULT hr = CallForResult(QStringLiteral("Clone"), {}, reply);
    if (FAILED(hr))
        return hr;
    const QVariantList a = reply.arguments();
    if (a.size() < 2)
        return RPC_X_BAD_STUB_DATA;
    Variant made;
    hr = g_transport->FromWire(a[1], made);
    if (FAILED(hr))
        return hr;
    if ((made.vt != VT_UNKNOWN && made.vt != VT_DISPATCH) || !made.punkVal)
        return E_UNEXPECTED;
    return made.punkVal->QueryInterface(IEnumVARIANT::kIid, reinterpret_cast<void**>(copy));
}

// ---------------------------------------------------------------- activation

std::vector<std::string> SplitCommand(const std::string& value) {
    // Splits at spaces and takes a quoted part as one word without its quotes: "C:\a b" -x gives
    // C:\a b and -x. A missing end quote takes the rest of the text, and a text of spaces gives an
    // empty list.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && value[i] == ' ')
            ++i;
        if (i >= value.size())
            break;
        if (value[i] == '"') {
            const size_t end = value.find('"', i + 1);
            parts.push_back(
                value.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? value.size() : end + 1;
        } else {
            const size_t end = value.find(' ', i);
            parts.push_back(
                value.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? value.size() : end;
        }
    }
    return parts;
}

HRESULT Transport::Create(REFCLSID clsid, REFIID iid, void** object) {
    // A server that is just ending may still own the name when asked: then it answers
    // no more, and the next attempt starts a new one.
    HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
    for (int attempt = 0; attempt < 4; ++attempt) {
        hr = CreateOnce(clsid, iid, object);
        // Other results, success included, end the loop at once. A server lost on each of the four
        // attempts is reported as a failed start.
        if (hr != RPC_E_DISCONNECTED)
            return hr;
    }
    return CO_E_SERVER_EXEC_FAILURE;
}

// One attempt: collects ended children, starts the server if nobody owns the class's bus name,
// waits for the name, then asks for an instance. RPC_E_DISCONNECTED tells Create that another
// attempt may succeed.
HRESULT Transport::CreateOnce(REFCLSID clsid, REFIID iid, void** object) {
    const QString name = QString::fromStdString(ClassBusName(clsid));
    // waitpid gives 0 for a child that still runs, and only those are kept. An ended child is
    // collected by the call, and one that can no longer be waited for is dropped as well.
    for (auto it = children_.begin(); it != children_.end();)
        it = waitpid(*it, nullptr, WNOHANG) != 0 ? children_.erase(it) : std::next(it);
    if (!connection.interface()->isServiceRegistered(name).value()) {
        auto store = GetClassStore();
        const auto value =
            store ? store->ReadString(ClassKey(clsid) + "\\LocalServer32", "") : std::nullopt;
        if (!value || value->empty())
            return REGDB_E_CLASSNOTREG;
        std::vector<std::string> argv = SplitCommand(*value);
        // Covers a path with spaces that was stored without quotes: /opt/my app/server would be
        // split into two words, but the whole value names a file and is taken as the program.
        if (platform::fs::IsFile(*value))
            argv = {*value};
        if (argv.empty())
            return CO_E_SERVER_EXEC_FAILURE;
        const auto native = platform::fs::Resolve(argv[0]);
        if (!native || !platform::fs::IsFile(*native))
            return CO_E_SERVER_EXEC_FAILURE;
        argv[0] = *native;
        // StartedByCom looks for this switch, by which a program can tell this start from one by a
        // user.
        argv.push_back("-Embedding");
        std::vector<char*> cargv;
        // The pointers refer to the strings in argv, so argv must stay unchanged until the spawn.
        // The list has to end with a null pointer.
        for (auto& s : argv)
            cargv.push_back(s.data());
        cargv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0)
            return CO_E_SERVER_EXEC_FAILURE;
        // Wait for the name while serving calls, bounded by the activation time limit; a
        // server that ends before it owns the name has failed.
        bool exited = false;
        bool up = false;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(g_activationTimeout.load());
        while (!up && !exited && std::chrono::steady_clock::now() < deadline) {
            // The condition stays false, so each round serves calls for 20 ms and then looks at
            // the name and the child. With the default limit of 30000 ms that makes about 1500
            // rounds at most.
            Apartment::Current()->WaitServing([] { return false; }, 20);
            // The name may belong to a server another client started at the same time; ours
            // then ends, having lost the name, and the other one serves.
            up = connection.interface()->isServiceRegistered(name).value();
            if (!up && waitpid(pid, nullptr, WNOHANG) == pid)
                exited = true;
        }
        if (up)
            exited = false;
        if (waitpid(pid, nullptr, WNOHANG) != pid)
            children_.push_back(pid);
        // Our server may have ended because it lost the name to one that another client
        // started, and that one may already have served its client and ended too before
        // we looked: try again (bounded by the caller's attempts).
        if (exited)
            return RPC_E_DISCONNECTED;
        if (!up)
            return CO_E_SERVER_EXEC_FAILURE;
    }
    // The class name on the bus is used for this one call. The reference in the answer names the
    // server's own connection, and the proxy addresses that, so it keeps working after the class
    // name is withdrawn.
    QDBusMessage m =
        QDBusMessage::createMethodCall(name, kRoot + QStringLiteral("/Class_") + HexOf(clsid),
                                       kInterface, QStringLiteral("CreateInstance"));
    m << QString::fromStdString(GuidToString(iid));
    QDBusMessage reply;
    Call(m, g_defaultTimeout.load(), reply);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return ReplyError(reply, name, nullptr, nullptr);
    }
    if (reply.arguments().isEmpty())
        return RPC_X_BAD_STUB_DATA;
    Variant made;
    HRESULT hr = FromWire(reply.arguments()[0], made);
    if (FAILED(hr))
        return hr;
    // A reply without a usable object breaks the agreed form, since a failed creation comes as an
    // error message.
    if ((made.vt != VT_UNKNOWN && made.vt != VT_DISPATCH) || !made.punkVal)
        return RPC_X_BAD_STUB_DATA;
    return made.punkVal->QueryInterface(iid, object);
}

} // namespace

// ---------------------------------------------------------------- public

HRESULT Initialize() {
    // A second call changes nothing and says so with S_FALSE. The application object must exist
    // already, because Call and the message loop depend on its thread and event queue.
    if (g_transport)
        return S_FALSE;
    if (!QCoreApplication::instance())
        return CO_E_NOTINITIALIZED;
    // Tested before the transport is built, since its constructor has no way to report a missing
    // bus.
    if (!QDBusConnection::sessionBus().isConnected())
        return CO_E_SERVER_EXEC_FAILURE;
    g_transport = new Transport();
    SetLocalServerTransport(g_transport);
    return S_OK;
}

// The global is cleared before the delete. Proxies released while the transport is torn down then
// see no transport and only lower their local count, instead of using its map and connection.
void Shutdown() {
    if (!g_transport)
        return;
    SetLocalServerTransport(nullptr);
    Transport* t = g_transport;
    g_transport = nullptr;
    delete t;
}

// Takes off one leading dash or slash and ignores case, so -Embedding and /automation both match,
// while --embedding does not. argv[0] is skipped, being the program's name.
bool StartedByCom(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!a.empty() && (a[0] == '-' || a[0] == '/'))
            a.erase(0, 1);
        for (char& c : a)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == "embedding" || a == "automation")
            return true;
    }
    return false;
}

// Publish and CreateOnce both build the name here; server and client find each other only while
// they agree on it.
std::string ClassBusName(const CLSID& clsid) {
    return "org.korvane.lumetrik.Class_" + GuidToHex(clsid);
}

// Counts for calls started afterwards. A remote object has one proxy in this program, so the
// change reaches all who hold it. An object that is no proxy is refused with E_INVALIDARG.
HRESULT SetCallTimeout(IUnknown* proxy, uint32_t milliseconds) {
    if (!proxy)
        return E_INVALIDARG;
    ComPtr<BusProxy> p;
    if (FAILED(proxy->QueryInterface(kIidBusProxy, p.PutVoid())))
        return E_INVALIDARG;
    p->timeout_ = milliseconds;
    return S_OK;
}

// Proxies that exist already keep the limit they copied; new proxies and later creations use this
// one.
void SetDefaultCallTimeout(uint32_t milliseconds) {
    g_defaultTimeout = milliseconds;
}
// Read when a server has been started, so a wait that is already running keeps its old deadline.
void SetActivationTimeout(uint32_t milliseconds) {
    g_activationTimeout = milliseconds;
}

size_t ExportedObjectCount() {
    return g_transport ? g_transport->ExportedCount() : 0;
}

// Setting the callback does not call it, even if nothing is exported at that time; it runs when a
// release or a vanished client empties the table. An empty function turns it off.
void SetExportsEmptyCallback(std::function<void()> callback) {
    std::lock_guard lock(g_exportsEmptyMutex);
    g_exportsEmpty = std::move(callback);
}

// HandleInvoke sets the name around the object's Invoke, so the result is empty outside one, and
// also on a thread that the method starts, as the variable is per thread.
std::string CurrentCaller() {
    return g_currentCaller.toStdString();
}

// Asks the bus for the process behind the current caller. 0 stands for no caller, no bus or a
// caller that has left meanwhile.
uint32_t CurrentCallerProcessId() {
    if (g_currentCaller.isEmpty())
        return 0;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return 0;
    QDBusReply<uint> pid = bus->servicePid(g_currentCaller);
    return pid.isValid() ? pid.value() : 0;
}

// Follows the link that Linux keeps for each process. Empty means there is no caller, the process
// has gone, or its link may not be read.
std::string CurrentCallerExecutable() {
    const uint32_t pid = CurrentCallerProcessId();
    if (pid == 0)
        return std::string();
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buf[4096];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no end mark, so the string is built from the returned length.
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace platform::combus
