/*
 * Makes spectra for an analysis in three steps: the type picks one of five spectrum classes, the
 * variable-table factory makes a table for the same type, and the table gets a fresh identifier
 * before it is attached. The factory object holds just the variable-table factory, so a clone
 * shares it. A missing table factory or spectrum raises 0xC82000B4 with the object's name.
 */
#include "analysis/AnalysisCore/DomainSpectra.h"

#include "analysis/PELTSORV/YombaVarTab.h"
#include "app/support/PKException.h"
#include "platform/crt/Format.h"

#include <random>

namespace VEXA::PEAKORA {

namespace {

constexpr uint32_t kInvalidObject = 0xC82000B4;
constexpr int32_t kSeverityError = 3;

[[noreturn]] void InvalidObject(const char* what, int line) {
    throw CPKException(PKMessageCode(kInvalidObject), kSeverityError, what, "DomainSpectra.cpp",
                       std::string(), std::string(), line);
}

} // namespace

CPELTPtr<ISpectrumFactory> CPKSpectrumFactory::Create(const std::string& definitionPath) {
    CPELTPtr<IVarTabFactory> tables = VEXA::PELT::CVarTabFactory::Create(definitionPath);
    if (!tables)
        InvalidObject("VarTabFactory", __LINE__);
    return CPELTPtr<ISpectrumFactory>(
        static_cast<ISpectrumFactory*>(new CPKSpectrumFactory(tables)));
}

CPELTPtr<IObject> CPKSpectrumFactory::Clone() const {
    return CPELTPtr<IObject>(
        static_cast<ISpectrumFactory*>(new CPKSpectrumFactory(m_pVarTabFactory)));
}

CPELTPtr<ISpectrum> CPKSpectrumFactory::CreateSpectrum(_ESpectrumType type) {
    CPELTPtr<ISpectrum> spectrum;
    switch (type) {
    case VEXA::PELT::eMSSpectrum:
        spectrum = CPKMSSpectrum::Create();
        break;
    case VEXA::PELT::eZoltSegmentSpectrum:
        spectrum = CPKZOLTSegmentSpectrum::Create();
        break;
    case VEXA::PELT::eZoltSpectrum:
        spectrum = CPKZOLTSpectrum::Create();
        break;
    case VEXA::PELT::eVrekSpectrum:
        spectrum = CPKVREKSpectrum::Create();
        break;
    default:
        spectrum = CPKSpectrum::Create();
        break;
    }
    if (!spectrum)
        InvalidObject("Spectrum", __LINE__);
    // A null table is tolerated: the spectrum then comes back without a table and without an
    // identifier, so callers must test GetVarTab before using it.
    CPELTPtr<VEXA::PELT::IVarTab> table = m_pVarTabFactory->CreateVarTab(type);
    if (table)
        table->SetSpectrumID(NewSpectrumID());
    spectrum->SetVarTab(table);
    return spectrum;
}

std::string CPKSpectrumFactory::NewSpectrumID() {
    // Version 4 (random) identifiers from a generator seeded once by the system.
    static std::mt19937_64 generator{std::random_device{}()};
    // The masks fix the version digit 4 at the start of the third group and the variant bits 10 at
    // the top of the fourth, which then starts with 8, 9, A or B; the other 122 bits stay random.
    const uint64_t high = (generator() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    const uint64_t low = (generator() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    return platform::crt::Format(
        "%08X-%04X-%04X-%04X-%012llX", static_cast<uint32_t>(high >> 32),
        static_cast<uint32_t>((high >> 16) & 0xFFFF), static_cast<uint32_t>(high & 0xFFFF),
        static_cast<uint32_t>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
}

} // namespace VEXA::PEAKORA
