#pragma once
// The report components' one application object per process: it owns the connection to
// the main program's report-data server (PeakoraLS), shared by every component object.
//
// Outside a print run the first data request creates the server and keeps it; InitPrinting
// replaces it by a fresh one for the run, FinishPrinting and unloading release it. Every
// request asks for the server anew and drops its own reference when it ends. Failures
// are HRESULTs only; nothing is shown or logged.

#include "dataaccess/SORVGeneric/Parameter.h"
#include "interfaces/ReportInterface.h"
#include "platform/picture/Picture.h"

#include <string>
#include <vector>

namespace VEXA::PKREPORT {

using PKReportIFaceLib::IPKReportInterface;
using platform::com::ComPtr;
using platform::com::HRESULT;

// The attributes of an acquisition-parameter definition the components use.
enum ESpectrumParameter : int32_t {
    eParameterName = 0,
    eParameterDescription = 1,
    eParameterGroup = 2
};

// Every server context at once, as the main program may run in or out of the process.
inline constexpr uint32_t kReportServerContext = 0x17;

class CQVReportComponentsApp {
public:
    CQVReportComponentsApp() = default;
    ~CQVReportComponentsApp() { ReleasePKReport(); }
    CQVReportComponentsApp(const CQVReportComponentsApp&) = delete;
    CQVReportComponentsApp& operator=(const CQVReportComponentsApp&) = delete;

    // The cached server (created when there is none) with a new reference for the caller;
    // a creation failure is returned and nothing is cached.
    HRESULT GetPKReport(ComPtr<IPKReportInterface>& server);
    void ReleasePKReport() { m_server = nullptr; }
    bool HasPKReport() const { return static_cast<bool>(m_server); }

    // The graphic request of the picture components: the answered enhanced metafile
    // wrapped as an OLE picture that owns it. A medium of another kind gives E_FAIL; the
    // metafile is deleted on every path where no picture takes it over.
    HRESULT GetGraphicFromPK(const PKReportIFaceLib::GetGraphicParameter& record, int32_t width,
                             int32_t height, platform::picture::IPicture** picture);

    // The picture maker (tests replace it to make the creation fail).
    using PictureMaker = HRESULT (*)(const platform::picture::PICTDESC*, const platform::com::IID&,
                                     bool, void**);
    static PictureMaker s_CreatePicture;
    // How a metafile no picture took over is deleted (tests watch it).
    using MetaFileDeleter = platform::gdi::BOOL (*)(platform::gdi::HENHMETAFILE);
    static MetaFileDeleter s_DeleteMetaFile;

    // Reads the acquisition-parameter definitions from the file named in the registry
    // (HKLM machine key "\SORV\VarTabDefinitionFiles", value "TOF"). Runs once when the
    // library loads; any failure leaves the list empty and is not reported.
    void LoadSpectrumParameters();
    int32_t SpectrumParameterCount() const {
        return static_cast<int32_t>(m_spectrumParameters.size());
    }
    // False for an index outside the list, an unknown attribute or one the parameter lacks.
    bool GetSpectrumParameterAttrib(int32_t index, ESpectrumParameter which,
                                    std::string& value) const;

private:
    ComPtr<IPKReportInterface> m_server;
    std::vector<VEXA::SORV::CParameter> m_spectrumParameters;
};

CQVReportComponentsApp& theApp();

} // namespace VEXA::PKREPORT
