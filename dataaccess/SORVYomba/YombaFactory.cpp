/*
 * Creates the objects behind an acquisition-folder analysis. RegisterBackend hands a CYombaBackend
 * to CFactory; its calls reach CreateAnalysis on the single CYombaFactory, which passes itself on
 * as the interfaces through which the created objects ask for more. Analyses, collections, peak
 * lists and calibration objects come back in shared pointers, but a spectrum comes back as a raw
 * pointer. It has to go to one of the proxy getters next, because its lifetime follows the count
 * of its proxies.
 */
#include "dataaccess/SORVYomba/YombaFactory.h"

#include "platform/fs/FileSystem.h"

#include <new>

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaAnalysis.h"
#include "dataaccess/SORVYomba/YombaPeakList.h"
#include "dataaccess/SORVYomba/YombaProxies.h"
#include "dataaccess/SORVYomba/YombaSpecCollection.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaFactory";

// Makes default constants for the caller to fill. Running out of memory is reported as a
// calibration error with the class name and the caller's line; other exceptions pass through
// unchanged.
template <class TConstants>
boost::shared_ptr<TConstants> NewConstants(const char* className, int32_t line) {
    try {
        return boost::make_shared<TConstants>();
    } catch (const std::bad_alloc&) {
        throw CCalibrationException(eFAULT_CALIB_WRONG_CLASS, kSource, line, className);
    }
}

class CYombaBackend : public IContainerBackend {
public:
    // Recovery runs only while no save transaction is current, because clearing the temporary
    // files of an unrecorded save could otherwise hit the files of one still running. Its result
    // is discarded, so a failed recovery does not stop the opening.
    void OpenAnalysis(boost::shared_ptr<const READ::IAnalysis>& out, const std::string& path,
                      const std::string& definitionFile) const override {
        // What an interrupted save left is settled before anything is read: a recorded
        // save is completed, the temporary files of an unrecorded one are removed. A
        // folder that cannot be tidied (read-only) is read as it is: each file is whole.
        if (!platform::fs::SaveTransaction::Current())
            (void)platform::fs::RecoverSaves(path);
        out = CYombaFactory::GetHandle().CreateAnalysis(path, definitionFile);
    }
    void CreateAnalysis(boost::shared_ptr<WRITE::IAnalysis>& out, const std::string& path,
                        const std::string& definitionFile) const override {
        // Builds the same kind of analysis as OpenAnalysis but hands it out through the writable
        // interface, and does not run recovery first.
        out = CYombaFactory::GetHandle().CreateAnalysis(path, definitionFile);
    }
};

} // namespace

template <class TProxy, class TInterface, class TSpectrum>
boost::shared_ptr<TInterface> CYombaFactory::NewProxy(TSpectrum* spectrum) {
    // Read before the proxy is built, as construction works on the same counter. At 0 nobody owns
    // the spectrum yet, so a failed build must delete it or it leaks; at 1 or more another proxy
    // still uses it, and deleting it would leave that proxy dangling.
    const bool firstProxy = *spectrum->GetProxyCount() == 0;
    TProxy* proxy = nullptr;
    try {
        proxy = new TProxy(spectrum, spectrum->GetProxyCount());
    } catch (...) {
        if (firstProxy)
            delete spectrum;
        throw;
    }
    // Should the shared pointer fail, it deletes the proxy, which releases the spectrum.
    return boost::shared_ptr<TInterface>(proxy);
}

CYombaFactory& CYombaFactory::GetHandle() {
    // A local static is initialised once, even when threads make the first call together. Created
    // objects receive pointers to it, so it has to outlive them.
    static CYombaFactory factory;
    return factory;
}

boost::shared_ptr<CYombaAnalysis>
CYombaFactory::CreateAnalysis(const std::string& path, const std::string& definitionFile) const {
    // The three equal arguments each convert to a different base interface, so the analysis sees
    // the factory only through those.
    return boost::shared_ptr<CYombaAnalysis>(
        new CYombaAnalysis(path, definitionFile, this, this, this));
}

boost::shared_ptr<const READ::ISpecCollection>
CYombaFactory::GetYMSpecCollection(const NumericPathSet& folders, eSPECTRUM_COLLECTION kind,
                                   DefinitionPtr definitions) const {
    return boost::shared_ptr<const READ::ISpecCollection>(
        new CYombaSpecCollection(folders, kind, std::move(definitions), this, this));
}

// The caller gets a spectrum without an owner. Until a proxy getter has taken it, nothing in this
// factory deletes it, so the two calls belong together.
CYombaSpectrum* CYombaFactory::GetYMSpectrum(const std::string& folder,
                                             const std::string& experiment,
                                             const std::string& processing,
                                             eSPECTRUM_COLLECTION kind, eSPECTRUM_TYPE spectrumType,
                                             int id, DefinitionPtr definitions) const {
    return new CYombaSpectrum(folder, experiment, processing, kind, spectrumType, id,
                              std::move(definitions), this, this, this, this);
}

boost::shared_ptr<CYombaPeakList> CYombaFactory::GetYMPeakList(const std::string& folder,
                                                               const std::string& fileName, int id,
                                                               int mode) const {
    // The mode has to be a value of eXML_MODE, as the cast does not check it.
    return boost::shared_ptr<CYombaPeakList>(
        new CYombaPeakList(folder, fileName, id, static_cast<eXML_MODE>(mode)));
}

boost::shared_ptr<QUOR::CCalibrator>
CYombaFactory::GetCalibrator(boost::shared_ptr<QUOR::CCalibrationConstants> constants,
                             int strategy) const {
    return CFactory::Default_GetCalibrator(std::move(constants), strategy);
}

// The values come by reference but are only read. They are copied into the constants, so later
// changes to the caller's variables do not reach the calibration.
boost::shared_ptr<QUOR::CCalibrationConstants>
CYombaFactory::GetTOFCalibConstants(double& delay, double& timeBase, double& c0, double& c1,
                                    double& c2) const {
    auto constants =
        NewConstants<QUOR::CTOFCalibrationConstants>("QUOR::CTOFCalibrationConstants*", __LINE__);
    constants->m_delay = delay;
    constants->m_timebase = timeBase;
    constants->c0 = c0;
    constants->c1 = c1;
    constants->c2 = c2;
    return constants;
}

boost::shared_ptr<QUOR::CCalibrationConstants>
CYombaFactory::GetZoltPasteCalibConstants(double& offset, double& slope) const {
    auto constants = NewConstants<QUOR::CLinearCalibrationConstants>(
        "QUOR::CLinearCalibrationConstants*", __LINE__);
    // The offset goes to c0 and the slope to c1. Both are doubles, so the compiler would not
    // notice them swapped.
    constants->c0 = offset;
    constants->c1 = slope;
    return constants;
}

// Three ints and five doubles stand side by side in the signature, so the order at the call
// decides which constant gets which value.
boost::shared_ptr<QUOR::CCalibrationConstants>
CYombaFactory::GetICRCalibConstants(int& points, int& calibMethod, int& mode, bool& otherRoot,
                                    double& rawStart, double& rawSpan, double& c0, double& c1,
                                    double& c2) const {
    auto constants =
        NewConstants<QUOR::CICRCalibrationConstants>("QUOR::CICRCalibrationConstants*", __LINE__);
    // The calibration method chooses the ICR law; an axis built without it would use
    // whichever law the constants default to.
    constants->m_calibMode = calibMethod;
    constants->m_numPoints = points;
    // The argument named mode ends up in m_rawFromZero; the method that selects the law is
    // calibMethod.
    constants->m_rawFromZero = mode;
    constants->m_otherRoot = otherRoot;
    constants->m_rawStart = rawStart;
    constants->m_rawSpan = rawSpan;
    constants->c0 = c0;
    constants->c1 = c1;
    constants->c2 = c2;
    return constants;
}

// The getters from here on differ only in proxy class and interface. Each call makes a new proxy
// over the same spectrum, and all of them share its counter, so several views can be held at once
// and released in any order.
boost::shared_ptr<const READ::ISpectrum>
CYombaFactory::GetYMReadSpectrumProxy(const CYombaSpectrum* spectrum) const {
    return NewProxy<CReadSpectrumProxy, const READ::ISpectrum>(spectrum);
}
boost::shared_ptr<const READ::ISpecData>
CYombaFactory::GetYMReadSpecDataProxy(const CYombaSpectrum* spectrum) const {
    return NewProxy<CReadSpecDataProxy, const READ::ISpecData>(spectrum);
}
boost::shared_ptr<const READ::IVarTab>
CYombaFactory::GetYMReadVarTabProxy(const CYombaSpectrum* spectrum) const {
    return NewProxy<CReadVarTabProxy, const READ::IVarTab>(spectrum);
}
// Calibration has a read proxy but no writing counterpart among these getters.
boost::shared_ptr<const READ::ICalibration>
CYombaFactory::GetYMReadCalibProxy(const CYombaSpectrum* spectrum) const {
    return NewProxy<CReadCalibrationProxy, const READ::ICalibration>(spectrum);
}
boost::shared_ptr<const READ::IProcessed>
CYombaFactory::GetYMReadProcProxy(const CYombaSpectrum* spectrum) const {
    return NewProxy<CReadProcessedProxy, const READ::IProcessed>(spectrum);
}
// The write getters take a non-const spectrum, so code holding only a const one cannot obtain a
// writing view.
boost::shared_ptr<WRITE::ISpectrum>
CYombaFactory::GetYMWriteSpectrumProxy(CYombaSpectrum* spectrum) const {
    return NewProxy<CWriteSpectrumProxy, WRITE::ISpectrum>(spectrum);
}
boost::shared_ptr<WRITE::ISpecData>
CYombaFactory::GetYMWriteSpecDataProxy(CYombaSpectrum* spectrum) const {
    return NewProxy<CWriteSpecDataProxy, WRITE::ISpecData>(spectrum);
}
boost::shared_ptr<WRITE::IVarTab>
CYombaFactory::GetYMWriteVarTabProxy(CYombaSpectrum* spectrum) const {
    return NewProxy<CWriteVarTabProxy, WRITE::IVarTab>(spectrum);
}
boost::shared_ptr<WRITE::IProcessed>
CYombaFactory::GetYMWriteProcProxy(CYombaSpectrum* spectrum) const {
    return NewProxy<CWriteProcessedProxy, WRITE::IProcessed>(spectrum);
}

void RegisterBackend() {
    // A new backend object is made on each call; it adds no fields of its own, so it does not
    // matter which one the registry keeps.
    CFactory::RegisterBackend(eCT_YOMBA, boost::make_shared<CYombaBackend>());
}

} // namespace VEXA::SORV::YOMBA
