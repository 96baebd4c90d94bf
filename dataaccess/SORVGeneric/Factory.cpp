/*
 * Finds the backend registered for a container kind and passes opening and creating on to it.
 * Opening takes the kind from what lies at the path; creating takes it from the caller and uses
 * the detected kind only for the overwrite check. Both run inside RunOperation, so a failure
 * becomes a return code or a throw, while Default_GetCalibrator runs outside it. A backend has to
 * be registered before the first call that needs it.
 */
#include "dataaccess/SORVGeneric/Factory.h"

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <boost/make_shared.hpp>

#include <array>

#include "dataaccess/SORVGeneric/Operation.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"

namespace VEXA::SORV {

namespace {

const char* const kSource = "SORV/SORVGeneric/Factory";
constexpr int32_t kLineContainerExists = 68;
constexpr int32_t kLineNotRecognised = 142;
constexpr int32_t kLineKindFour = 145;
constexpr int32_t kLineNoBackend = 148;

// Kinds above the last one with a number of its own count as "ANALYSIS.YEP".
int EffectiveKind(eCONTAINER_TYPE type) {
    // With 8 as the last kind, 9 becomes 4. Zero and negative values pass through unchanged, so
    // callers must reject them before using the result as an index.
    return type > eCT_LAST ? eCT_YEP : type;
}

std::array<boost::shared_ptr<const IContainerBackend>, eCT_LAST + 1>& Backends() {
    // Built on first use, so a backend may register while static objects are still being
    // initialised. The extra slot lets a kind serve directly as its index; slot 0 stays empty.
    static std::array<boost::shared_ptr<const IContainerBackend>, eCT_LAST + 1> backends;
    return backends;
}

// The backend of a kind, or the factory's fault for a kind that has none.
const IContainerBackend& BackendFor(eCONTAINER_TYPE type) {
    int kind = EffectiveKind(type);
    if (kind <= eCT_NONE)
        throw CSORVFactoryException(eFAULT_FACTORY, kSource, kLineNotRecognised,
                                    ErrorConstants::s_sSORV_Factory);
    const auto& backend = Backends()[kind];
    if (!backend) {
        if (kind == eCT_YEP)
            throw CSORVFactoryException(eFAULT_FACTORY, kSource, kLineKindFour,
                                        ErrorConstants::s_sSORV_Factory);
        throw CSORVFactoryException(eFAULT_FACTORY, kSource, kLineNoBackend,
                                    ErrorConstants::s_sSORV_Factory +
                                        ": no backend for container type " + std::to_string(kind));
    }
    // The reference does not own the backend, so its registration must stay in place while a call
    // through it runs.
    return *backend;
}

} // namespace

CRetCode CFactory::GetAnalysis(boost::shared_ptr<const READ::IAnalysis>& out,
                               const std::string& path, const std::string& definitionFile) {
    out.reset();
    return RunOperation([&] {
        eCONTAINER_TYPE kind = CFileHelper::GetFileType(path);
        // The backend fills a local pointer, so one that throws halfway leaves the caller's
        // pointer empty.
        boost::shared_ptr<const READ::IAnalysis> opened;
        BackendFor(kind).OpenAnalysis(opened, path, definitionFile);
        out = opened;
    });
}

CRetCode CFactory::CreateAnalysis(boost::shared_ptr<WRITE::IAnalysis>& out, const std::string& path,
                                  eCONTAINER_TYPE type, bool overwrite,
                                  const std::string& definitionFile) {
    out.reset();
    return RunOperation([&] {
        eCONTAINER_TYPE existing = CFileHelper::GetFileType(path);
        // Overwrite only skips this refusal; nothing is removed here. The exception's text is the
        // number of the kind found, such as "1".
        if (existing != eCT_NONE && !overwrite)
            throw CSORVFactoryException(eFAULT_CONTAINER_EXISTS, kSource, kLineContainerExists,
                                        std::to_string(static_cast<int>(existing)));
        DispatchToConcrete(out, path, definitionFile, type);
    });
}

void CFactory::DispatchToConcrete(boost::shared_ptr<WRITE::IAnalysis>& out, const std::string& path,
                                  const std::string& definitionFile, eCONTAINER_TYPE type) {
    BackendFor(type).CreateAnalysis(out, path, definitionFile);
}

bool CFactory::RegisterBackend(eCONTAINER_TYPE type,
                               boost::shared_ptr<const IContainerBackend> backend) {
    int kind = EffectiveKind(type);
    if (kind <= eCT_NONE)
        return false;
    Backends()[kind] = backend;
    return true;
}

boost::shared_ptr<const IContainerBackend> CFactory::GetBackend(eCONTAINER_TYPE type) {
    int kind = EffectiveKind(type);
    if (kind <= eCT_NONE)
        return {};
    // Empty for a kind without a backend, where BackendFor would throw.
    return Backends()[kind];
}

boost::shared_ptr<QUOR::CCalibrator>
CFactory::Default_GetCalibrator(boost::shared_ptr<QUOR::CCalibrationConstants> constants,
                                int strategy) {
    static const std::string kSource = "SORV/SORVGeneric/Factory";
    if (!constants)
        throw CCalibrationException(eFAULT_CALIB_NULL_POINTER, kSource, 197, "NULL pointer", -1,
                                    -1);
    auto calibrator = boost::make_shared<QUOR::CCalibrator>(strategy);
    calibrator->SetCalibConstants(*constants);
    // Read only after the constants are set, so that an error raised by setting them is seen. The
    // exception below takes the strategy from the calibrator because the constants may have
    // switched it from the one requested.
    const int error = calibrator->GetCalibrationError();
    if (error != QUOR::CQUORError::OK)
        throw CCalibrationException(eFAULT_QUOR_ERROR, kSource, 192, "quor error",
                                    calibrator->GetStrategyID(), error);
    return calibrator;
}

} // namespace VEXA::SORV
