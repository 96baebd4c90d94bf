#pragma once
// The spectra of one collection kind in an analysis folder, one per spectrum folder
// found by discovery, in numeric folder order. The collection reads nothing itself:
// each request builds a fresh raw spectrum object for the folder and hands out its
// read proxy.

#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVYomba/YombaPrivate.h"

namespace VEXA::SORV::YOMBA {

class CYombaFactory;

class CYombaSpecCollection : public READ::ISpecCollection {
public:
    // The raw spectrum of the folder at index (from 0) as a read proxy; its id is the
    // index. A bad index records fault 34 "index is invalid"; the output stays.
    CRetCode GetSpectrum(boost::shared_ptr<const READ::ISpectrum>& out, int index) const override;
    CRetCode GetNumberOfSpec(int& count) const override;
    CRetCode GetCollectionType(eSPECTRUM_COLLECTION& type) const override;
    ~CYombaSpecCollection() override = default;

protected:
    friend class CYombaFactory;
    CYombaSpecCollection(const NumericPathSet& folders, eSPECTRUM_COLLECTION kind,
                         DefinitionPtr definitions, const IPrivatSpecYM* spectrumFactory,
                         const IPrivatProxiesYM* proxyFactory);

private:
    NumericPathSet m_Folders;
    eSPECTRUM_COLLECTION m_eKind;
    DefinitionPtr m_pDefinitions;
    const IPrivatSpecYM* m_pSpectrumFactory;
    const IPrivatProxiesYM* m_pProxyFactory;
};

} // namespace VEXA::SORV::YOMBA
