#pragma once
// Entry to the data-access layer: opens an analysis for reading or creates one for
// writing, after recognising the kind of container from its marker files, and hands the
// work to the backend registered for that kind.
//
// Backends register themselves here (RegisterBackend), so that this layer does not
// depend on any of them; the acquisition-folder backend registers for kind 1. A kind
// that is recognised but has no registered backend is reported as a factory error
// naming the kind, never as success with an empty analysis.

#include <string>

#include <boost/shared_ptr.hpp>

namespace VEXA::QUOR {
class CCalibrationConstants;
class CCalibrator;
} // namespace VEXA::QUOR

#include "dataaccess/SORVGeneric/RetCode.h"
#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"

namespace VEXA::SORV {

// The backend of one kind of container. Both operations raise the layer's exceptions
// (CSORVBaseException and its family) on failure; the factory records or throws them.
class IContainerBackend {
public:
    // The analysis at path, read-only; definitionFile is the XML acquisition-parameter
    // definition file that describes its parameters.
    virtual void OpenAnalysis(boost::shared_ptr<const READ::IAnalysis>& out,
                              const std::string& path, const std::string& definitionFile) const = 0;
    // A new analysis to be written at path.
    virtual void CreateAnalysis(boost::shared_ptr<WRITE::IAnalysis>& out, const std::string& path,
                                const std::string& definitionFile) const = 0;
    virtual ~IContainerBackend() = default;
};

class CFactory {
public:
    CFactory() = delete;

    static CRetCode GetAnalysis(boost::shared_ptr<const READ::IAnalysis>& out,
                                const std::string& path, const std::string& definitionFile);
    // Refuses (fault 49) when a container already lies at path, unless overwrite.
    static CRetCode CreateAnalysis(boost::shared_ptr<WRITE::IAnalysis>& out,
                                   const std::string& path, eCONTAINER_TYPE type, bool overwrite,
                                   const std::string& definitionFile);

    // Registration point of the backends. type is 1 to 8 (higher values count as 4, as
    // everywhere in the factory); an empty pointer removes the registration. False for a
    // type that names no container (0 or negative).
    static bool RegisterBackend(eCONTAINER_TYPE type,
                                boost::shared_ptr<const IContainerBackend> backend);
    static boost::shared_ptr<const IContainerBackend> GetBackend(eCONTAINER_TYPE type);

    // The calibrator backends build for a set of constants: one of the requested strategy
    // given the constants (which may switch the strategy to the one their class asks
    // for). CCalibrationException 65 for empty constants, 64 ("quor error", with the
    // calibrator's strategy and error state) when the calibrator reports an error. It
    // does not catch: the exceptions go to the caller.
    static boost::shared_ptr<QUOR::CCalibrator>
    Default_GetCalibrator(boost::shared_ptr<QUOR::CCalibrationConstants> constants, int strategy);

private:
    static void DispatchToConcrete(boost::shared_ptr<WRITE::IAnalysis>& out,
                                   const std::string& path, const std::string& definitionFile,
                                   eCONTAINER_TYPE type);
};

} // namespace VEXA::SORV
