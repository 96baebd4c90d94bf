/*
 * Keeps the library's connection to the error manager in one object made on demand. A creator must
 * be installed through SetCreator before the CreateFaultkeeper without arguments can connect. The
 * connection then serves GetFaultkeeper until ReleaseFaultkeeper deletes the object, after which
 * pointers to the singleton are dead and must be fetched anew.
 */
#include "analysis/objects/PELTFaultkeeper.h"

#include "analysis/objects/PELTErrorCodes.h"
#include "platform/resource/Resource.h"

#include <memory>
#include <utility>

namespace VEXA::PELT {

const std::string CPELTFaultkeeper::s_sPELT = "PELT";
CPELTFaultkeeper* CPELTFaultkeeper::m_pPELTFaultkeeper = nullptr;

namespace {

// The function-local static is built on first use, so a creator can be installed even during
// static initialisation elsewhere.
CPELTFaultkeeper::Creator& TheCreator() {
    static CPELTFaultkeeper::Creator creator;
    return creator;
}

} // namespace

CPELTFaultkeeper::~CPELTFaultkeeper() = default;

CPELTFaultkeeper* CPELTFaultkeeper::GetPELTFaultkeeper() {
    if (!m_pPELTFaultkeeper)
        m_pPELTFaultkeeper = new CPELTFaultkeeper;
    return m_pPELTFaultkeeper;
}

CPELTFaultkeeper::Creator CPELTFaultkeeper::SetCreator(Creator creator) {
    return std::exchange(TheCreator(), std::move(creator));
}

bool CPELTFaultkeeper::CreateFaultkeeper() {
    Creator creator = TheCreator();
    return CreateFaultkeeper(creator ? creator() : nullptr);
}

bool CPELTFaultkeeper::CreateFaultkeeper(Faultkeeper::IFaultkeeperPtr faultkeeper) {
    if (!faultkeeper)
        return false;
    m_pFaultkeeper = std::move(faultkeeper);
    int32_t result =
        m_pFaultkeeper->RegisterClient(0, static_cast<int32_t>(kClientRegistered), ClientPath());
    return result == Faultkeeper::kRegistered;
}

void CPELTFaultkeeper::ReleaseFaultkeeper() {
    // The singleton goes in every case, also when the error manager fails to answer.
    std::unique_ptr<CPELTFaultkeeper> self(this);
    if (m_pPELTFaultkeeper == this)
        m_pPELTFaultkeeper = nullptr;
    if (Faultkeeper::IFaultkeeperPtr faultkeeper = std::move(m_pFaultkeeper)) {
        faultkeeper->WriteKELMLogFile(static_cast<int32_t>(kClientReleased), 0);
        faultkeeper->DeRegisterClient();
    }
}

std::string CPELTFaultkeeper::ClientPath() {
    std::string program = platform::resource::ModuleFileName(nullptr);
    for (char& c : program)
        if (c == '/')
            c = '\\';
    size_t cut = program.rfind('\\');
    std::string folder = cut == std::string::npos ? std::string() : program.substr(0, cut);
    // "C:/Prog/app.exe" gives "C:\Prog\PELT" and "\app.exe" gives "\PELT"; a name without any
    // separator gives plain "PELT", so that no leading backslash turns it into a root path.
    return folder.empty() && cut == std::string::npos ? s_sPELT : folder + "\\" + s_sPELT;
}

} // namespace VEXA::PELT
