#pragma once
// The processing method: a parameter object (PKTOFMethodParams.h), the Basic script that
// "Run method" executes, a name and the file it came from. Every open analysis holds
// one. Methods are analysis objects: made by Create, copied by Clone, with a modified
// flag and change events of their own.

#include "analysis/QVMethodParams/PKTOFMethodParams.h"
#include "analysis/objects/Capabilities.h"
#include "analysis/objects/PELTObject.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IObject;

// Fixed when a method is created; decides the kind of its parameter object.
enum EMethodType : int32_t {
    eMethodTypeUnspecified = 0,
    eMethodTypeMS = 1,
    eMethodTypeZOLTSegment = 2,
    eMethodTypeZOLT = 3,
    eMethodTypeVrek = 4,
};

// Names and texts of the method file's own part (the parameters have theirs in
// MethodParamConstants).
struct MethodConstants {
    static const std::string s_sMethod;
    static const std::string s_sType;
    static const std::string s_sVersion;
    static const std::string s_sCreator;
    static const std::string s_sScript;
    static const std::string s_sLanguage;
    static const std::string s_sSaxBasic;
    static const std::string s_sTypeUnknown;
    static const std::string s_sTypeMS;
    static const std::string s_sTypeZOLTSegment;
    static const std::string s_sTypeZOLT;
    static const std::string s_sTypeVREK;
};

// The program's name as method files name their writer.
inline constexpr const char* PEAKORA_APPNAME = "Peakora";

class IMethod : public IObject {
public:
    virtual EMethodType GetMethodType() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual const std::string& GetFilePath() const = 0;
    // Also renames the method after the file's base name.
    virtual void SetFilePath(const std::string& path) = 0;
    // The caller shares the object.
    virtual boost::shared_ptr<IPKTOFMethodParams> GetParams() const = 0;
    virtual void SetParams(const boost::shared_ptr<IPKTOFMethodParams>& params) = 0;
    virtual const std::string& GetScript() const = 0;
    virtual void SetScript(const std::string& script) = 0;
    virtual void SetMethodParamsModified() = 0;
    virtual bool AreMethodParamsModified() const = 0;
    virtual void SetMethodScriptModified() = 0;
    virtual bool IsMethodScriptModified() const = 0;
    // The whole method file.
    virtual std::string GetXML() const = 0;
    // Reads parameters and script of a method file into this method.
    virtual void SetXML(const std::string& xml) = 0;
};

class IMethodFactory : public IObject {
public:
    virtual CPELTPtr<IMethod> CreateMethod(VEXA::PELT::_ESpectrumType spectrumType) = 0;
    virtual CPELTPtr<IMethod> CreateMethod(EMethodType methodType) = 0;
};

} // namespace VEXA::PEAKORA
