/*
 * Turns an index into a read proxy over a newly built spectrum. GetSpectrum picks the folder path,
 * splits it, has one factory interface build the object and the other wrap it, and keeps neither,
 * so two requests for one index give separate objects. Faults are logged and show up in the return
 * code.
 */
#include "dataaccess/SORVYomba/YombaSpecCollection.h"

#include <iterator>
#include <memory>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"

namespace VEXA::SORV::YOMBA {

namespace {
const char* const kSource = "SORV/SORVYomba/YombaSpecCollImpl";
}

// The folder set is copied and the definitions are shared, but the two factory pointers are not
// owned: what they point to must outlive the collection.
CYombaSpecCollection::CYombaSpecCollection(const NumericPathSet& folders, eSPECTRUM_COLLECTION kind,
                                           DefinitionPtr definitions,
                                           const IPrivatSpecYM* spectrumFactory,
                                           const IPrivatProxiesYM* proxyFactory)
    : m_Folders(folders), m_eKind(kind), m_pDefinitions(std::move(definitions)),
      m_pSpectrumFactory(spectrumFactory), m_pProxyFactory(proxyFactory) {}

CRetCode CYombaSpecCollection::GetSpectrum(boost::shared_ptr<const READ::ISpectrum>& out,
                                           int index) const {
    CSORVErrorHandler::ClearReturnCode();
    try {
        // With three folders, 0 to 2 pass, while -1 and 3 throw and are recorded below.
        if (index < 0 || static_cast<size_t>(index) >= m_Folders.size())
            throw CSORVInvalidIndex(eFAULT_INVALID_SPECTRUM_INDEX, kSource, __LINE__,
                                    ErrorConstants::s_sSORV_InvalidIndex);
        std::string path = *std::next(m_Folders.begin(), index);
        std::string experiment;
        std::string parent;
        CStringHelper::extract_name(path, experiment, parent);
        // The result is a plain pointer without an owner, so the proxy has to be made directly
        // afterwards.
        CYombaSpectrum* spectrum = m_pSpectrumFactory->GetYMSpectrum(
            parent, experiment, YombaConstants::s_s1, m_eKind, eST_RAW, index, m_pDefinitions);
        // Assigned last, so a fault in an earlier step leaves the caller's pointer as it was.
        out = m_pProxyFactory->GetYMReadSpectrumProxy(spectrum);
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaSpecCollection::GetNumberOfSpec(int& count) const {
    CSORVErrorHandler::ClearReturnCode();
    count = static_cast<int>(m_Folders.size());
    return CSORVErrorHandler::GetReturnCode();
}

CRetCode CYombaSpecCollection::GetCollectionType(eSPECTRUM_COLLECTION& type) const {
    CSORVErrorHandler::ClearReturnCode();
    type = m_eKind;
    return CSORVErrorHandler::GetReturnCode();
}

} // namespace VEXA::SORV::YOMBA
