// The application object: the cached report-data server and the graphic request.
#include "reporting/components/QVReportComponentsApp.h"

#include "interfaces/ReportInterfaceMarshal.h"
#include "platform/combus/Bus.h"
#include "platform/gdi/EnhMetaFile.h"

namespace VEXA::PKREPORT {

using namespace platform::com;
using platform::picture::IPicture;

CQVReportComponentsApp::PictureMaker CQVReportComponentsApp::s_CreatePicture =
    &platform::picture::OleCreatePictureIndirect;

CQVReportComponentsApp::MetaFileDeleter CQVReportComponentsApp::s_DeleteMetaFile =
    &platform::gdi::DeleteEnhMetaFile;

CQVReportComponentsApp& theApp() {
    static CQVReportComponentsApp app;
    return app;
}

HRESULT CQVReportComponentsApp::GetPKReport(ComPtr<IPKReportInterface>& server) {
    server = nullptr;
    if (!m_server) {
        // The main program is reached over the session bus; a host without a Qt
        // application (or without a bus) still finds a server of its own process.
        platform::combus::Initialize();
        ComPtr<IPKReportInterface> made;
        const HRESULT hr = PKReportIFaceLib::CreateReportInterface(kReportServerContext, made);
        if (FAILED(hr))
            return hr;
        m_server = std::move(made);
    }
    server = m_server;
    return S_OK;
}

HRESULT
CQVReportComponentsApp::GetGraphicFromPK(const PKReportIFaceLib::GetGraphicParameter& record,
                                         int32_t width, int32_t height, IPicture** picture) {
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    ComPtr<IPKReportInterface> server;
    HRESULT hr = GetPKReport(server);
    if (FAILED(hr))
        return hr;
    PKReportIFaceLib::STGMEDIUM medium;
    hr = server->GetGraphic(record, width, height, &medium);
    // Whatever metafile came back is ours until a picture owns it.
    auto drop = [&medium] {
        if (medium.hEnhMetaFile)
            s_DeleteMetaFile(std::exchange(medium.hEnhMetaFile, nullptr));
        if (medium.pUnkForRelease)
            std::exchange(medium.pUnkForRelease, nullptr)->Release();
    };
    if (FAILED(hr)) {
        drop();
        return hr;
    }
    if (medium.tymed != PKReportIFaceLib::TYMED_ENHMF) {
        drop();
        return E_FAIL;
    }
    platform::picture::PICTDESC desc;
    desc.picType = platform::picture::PICTYPE_ENHMETAFILE;
    desc.hemf = medium.hEnhMetaFile;
    hr = s_CreatePicture(&desc, IidOf<IPicture>, true, reinterpret_cast<void**>(picture));
    if (FAILED(hr)) {
        *picture = nullptr;
        drop();
        return hr;
    }
    medium.hEnhMetaFile = nullptr; // the picture owns it now
    drop();
    return hr;
}

} // namespace VEXA::PKREPORT
