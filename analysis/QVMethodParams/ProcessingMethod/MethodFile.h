#pragma once
// Reading and writing method files and the method clipboard data, and where the default
// methods of the spectrum kinds lie.
//
// The clipboard form ("Peakora Method") is the method file's text as one archive
// string: its length (one byte below 255; else 0xFF and a 16-bit length below 0xFFFE;
// else 0xFF, 0xFFFF and a 32-bit length; little-endian), then its bytes. A 16-bit
// 0xFFFE marks a wide string, which this program neither writes nor reads.

#include "analysis/QVMethodParams/ProcessingMethod/Method.h"
#include "analysis/objects/Capabilities.h"
#include "platform/framework/File.h"

#include <string>

namespace VEXA::PEAKORA {

class CWriteMethod {
public:
    // Saves the method to its file path (replacing the file) and resets its modified
    // state; nothing for a null method or an empty path. A failing save raises the
    // platform's COM error and leaves the method modified.
    static void ToFileAsXML(const CPELTPtr<IMethod>& method);
    // The method's file text as one archive string on the stream; nothing for a null
    // method or stream. False when the stream fails.
    static bool ToCFileAsXML(const CPELTPtr<IMethod>& method, platform::framework::CFile* file);
};

class CReadMethod {
public:
    // Reads the method file into the method held by the pointer, or into a new method
    // when it holds none; then the method takes the path (and the file's base name) and
    // counts as unmodified. False, and the pointer as it was, when the path names no
    // plain file or the file cannot be loaded as XML. A file that loads but is no method
    // file (no "method" element) is refused with 0xC82000AD, as are parameter elements
    // of the wrong name (0xC82000AC): the caller learns of it and takes no defaults for it.
    static bool FromFile(const std::string& path, CPELTPtr<IMethod>& method);
    // The counterpart of ToCFileAsXML: reads one archive string and takes it as a method
    // file text, into the held method or a new one; the file path is not changed. False
    // for a null stream or a string that cannot be read; a text that is no method file is
    // refused as by FromFile.
    static bool FromCFileAsXML(platform::framework::CFile* file, CPELTPtr<IMethod>& method);

    // The default-method folder of the registry locations.
    static std::string GetDefaultMethodPath();
    // "PKZOLTSegMethod", "PKZOLTMethod", "PKVREKMethod" for spectrum types 2, 3, 4, and
    // "PKMSMethod" for every other type.
    static std::string GetDefaultMethodExtension(const VEXA::PELT::_ESpectrumType& type);
    // The default method of the spectrum kind: the folder, "\" and the name from the
    // user's settings (or the machine's, when the user's is empty or names no file).
    static std::string GetDefaultMethodFullName(const VEXA::PELT::_ESpectrumType& type);
};

} // namespace VEXA::PEAKORA
