#pragma once
// The analysis of an acquisition folder: one spectrum collection (the experiment
// folders below the analysis path, of the kind that discovery finds), the parameter
// descriptions of the XML definition file per collection kind, and new spectra for
// writing. What the folder format does not carry (sample, instrument, system, date,
// operator) answers empty values and the not-implemented error.

#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"
#include "dataaccess/SORVYomba/YombaPrivate.h"

namespace VEXA::SORV::YOMBA {

class CYombaFactory;

class CYombaAnalysis : public READ::IAnalysis, public WRITE::IAnalysis {
public:
    // The parameter table over a description map (never null).
    class CVarTabDescImpl : public READ::IVarTab {
    public:
        // A null map raises CSORVBaseException 1 "NULL pointer to parameter map".
        explicit CVarTabDescImpl(DefinitionPtr definitions);
        CRetCode GetNumberOfParameters(int& count) const override;
        // The index-th parameter in byte-wise name order, or the named one, with its
        // default applied; missing: an empty parameter and a warning.
        CRetCode GetParameter(CParameter& out, int index) const override;
        CRetCode GetParameter(CParameter& out, const std::string& name) const override;
        // The name of one value of an enumeration parameter; missing: empty text and a
        // warning.
        CRetCode GetEnum(std::string& text, int value, const std::string& name) const override;
        ~CVarTabDescImpl() override = default;

    private:
        CRetCode Deliver(CParameter& out, const DefinitionMap::value_type* entry) const;
        DefinitionPtr m_pDefinitions;
    };

    // ---- READ::IAnalysis ----
    CRetCode GetNumberOfCollections(int& count) const override;
    CRetCode GetSpecCollection(boost::shared_ptr<const READ::ISpecCollection>& out,
                               eINSTRUMENT_FAMILY family) const override;
    // Index 0: the folder's collection; a kind that is not determined is served as TOF
    // with the warning "unknown spectrum collection". Any other index is a failure
    // (fault 34 "index is invalid"); the output stays.
    CRetCode GetSpecCollection(boost::shared_ptr<const READ::ISpecCollection>& out,
                               int index) const override;
    // The descriptions of all kinds, read anew from the definition file.
    CRetCode GetVarTabDescription(boost::shared_ptr<const READ::IVarTab>& out) const override;
    CRetCode GetSample(boost::shared_ptr<const READ::ISample>& out) const override;
    CRetCode GetInstr(boost::shared_ptr<const READ::ISingleInstr>& out) const override;
    CRetCode GetName(std::string& name) const override;
    CRetCode GetSystemName(std::string& name) const override;
    CRetCode GetSystemID(int& id) const override;
    CRetCode GetDateTime(READ::CDateTimeTZI& time) const override;
    CRetCode GetOperatorName(std::string& name) const override;

    // ---- WRITE::IAnalysis ----
    CRetCode SetName(const std::string& name) override;
    CRetCode SetDateTime(const WRITE::CDateTimeTZI& time) override;
    // A raw spectrum of the kind in the experiment folder <analysis path>\<name>, as a
    // write proxy. The name must be a plain folder name: a text without "\" or "/",
    // not "." or "..", not empty (fault 25 "not available", an error; nothing is
    // created).
    CRetCode AddSpectrum(boost::shared_ptr<WRITE::ISpectrum>& out, eSPECTRUM_COLLECTION kind,
                         const CAny& name) override;

    ~CYombaAnalysis() override = default;

protected:
    friend class CYombaFactory;
    // Reads the descriptions of the definition file once (none when the path is empty
    // or the file does not load).
    CYombaAnalysis(const std::string& path, const std::string& definitionFile,
                   const IPrivatSpecCollYM* collectionFactory, const IPrivatSpecYM* spectrumFactory,
                   const IPrivatProxiesYM* proxyFactory);

private:
    DefinitionPtr GetVarTabOfCollection(eSPECTRUM_COLLECTION kind) const;

    std::string m_sPath;
    std::map<std::string, DefinitionPtr> m_Descriptions;
    std::string m_sDefinitionFile;
    const IPrivatSpecCollYM* m_pCollectionFactory;
    const IPrivatSpecYM* m_pSpectrumFactory;
    const IPrivatProxiesYM* m_pProxyFactory;
};

} // namespace VEXA::SORV::YOMBA
