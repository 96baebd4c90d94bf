#pragma once
// The analysis objects' own client of the error manager: a process-wide singleton that
// the main program connects at start-up, after its own connection, and releases at
// shut-down, before its own. It registers the facility 0x830 under the program folder
// plus "PELT", so the error manager reads the library's texts from "PELTMSG.DLL" beside
// the program. Main thread only.

#include "interfaces/Faultkeeper.h"

#include <functional>
#include <string>

namespace VEXA::PELT {

class CPELTFaultkeeper {
public:
    virtual ~CPELTFaultkeeper();
    CPELTFaultkeeper(const CPELTFaultkeeper&) = delete;
    CPELTFaultkeeper& operator=(const CPELTFaultkeeper&) = delete;

    // The singleton, made (unconnected) on first use.
    static CPELTFaultkeeper* GetPELTFaultkeeper();

    // Creates the error manager's document by its class identifier and registers this
    // library as its client (flags 0, code 0x48300001, ClientPath()). False when no
    // error manager can be created; false too when it refuses the registration, in which
    // case the connection stays and logging and pop-ups still reach it.
    bool CreateFaultkeeper();
    // The same with a connection made elsewhere (null: false, unconnected).
    bool CreateFaultkeeper(Faultkeeper::IFaultkeeperPtr faultkeeper);

    // The connection (null when unconnected).
    Faultkeeper::IFaultkeeperPtr GetFaultkeeper() const { return m_pFaultkeeper; }

    // When connected: the good-bye entry (0x48300002, severity 0), DeRegisterClient and
    // the connection released. Then, in every case and also when one of these calls
    // fails, the singleton is deleted: a later GetPELTFaultkeeper makes a new, unconnected
    // one. A failed call propagates its error after that.
    void ReleaseFaultkeeper();

    // The program folder as a system path, a backslash and "PELT".
    static std::string ClientPath();

    // How CreateFaultkeeper() makes the error manager's document: the object layer
    // installs a creator that activates the class {BC9DDB30-...} (in-process server,
    // handler or local server). Without a creator no error manager is available.
    using Creator = std::function<Faultkeeper::IFaultkeeperPtr()>;
    static Creator SetCreator(Creator creator);

    static const std::string s_sPELT;

protected:
    CPELTFaultkeeper() = default;

private:
    Faultkeeper::IFaultkeeperPtr m_pFaultkeeper;
    static CPELTFaultkeeper* m_pPELTFaultkeeper;
};

} // namespace VEXA::PELT
