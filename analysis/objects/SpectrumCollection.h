#pragma once
// Ordered collections of spectra with the parent-child queries over them, the analysis
// (the spectra of one raw-data folder with its metadata and the result spectrum of each
// raw spectrum) and the collection of open analyses. Each is a composite: the changes of
// its elements reach it and its listeners.

#include "analysis/objects/Spectrum.h"

namespace VEXA::PELT {

class ISpectrumCollection : public IVector<CPELTPtr<ISpectrum>> {
public:
    // A null out receives a new collection; the matches are appended in index order.
    virtual void GetRootSpectra(CPELTPtr<ISpectrumCollection>& out) const = 0;
    virtual void GetChildSpectra(const CPELTPtr<ISpectrum>& spectrum, bool recursive,
                                 CPELTPtr<ISpectrumCollection>& out) const = 0;
    virtual void RemoveChildSpectra(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void RemoveAllChildSpectra(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void RemoveSpectrum(const CPELTPtr<ISpectrum>& spectrum) = 0;
};

struct CAnalysisMetaDataConstants {
    inline static const std::string s_sTitle = "Title";
    inline static const std::string s_sName = "Name";
    inline static const std::string s_sPathName = "PathName";
    inline static const std::string s_sInstrumentName = "InstrumentName";
    inline static const std::string s_sUserName = "UserName";
    inline static const std::string s_sMethodName = "MethodName";
    inline static const std::string s_sSampleName = "SampleName";
    inline static const std::string s_sComment1 = "Comment1";
    inline static const std::string s_sComment2 = "Comment2";
    inline static const std::string s_sComment3 = "Comment3";
};

class IAnalysisMetaData : public IObject {
public:
#define PELT_ANALYSIS_TEXT(Name)                                                                   \
    virtual bool Get##Name(std::string& value) const = 0;                                          \
    virtual void Set##Name(const std::string& value) = 0;
    PELT_ANALYSIS_TEXT(Title)
    PELT_ANALYSIS_TEXT(Name)
    PELT_ANALYSIS_TEXT(PathName)
    PELT_ANALYSIS_TEXT(InstrumentName)
    PELT_ANALYSIS_TEXT(UserName)
    PELT_ANALYSIS_TEXT(MethodName)
    PELT_ANALYSIS_TEXT(SampleName)
    PELT_ANALYSIS_TEXT(Comment1)
    PELT_ANALYSIS_TEXT(Comment2)
    PELT_ANALYSIS_TEXT(Comment3)
#undef PELT_ANALYSIS_TEXT
    virtual const CPELTPtr<IDateTime>& GetDateTime() const = 0;
    virtual void SetDateTime(const CPELTPtr<IDateTime>& dateTime) = 0;
};

// Like every value map it hears nothing of its children, the date included.
class CAnalysisMetaData : public CValueMap, public IAnalysisMetaData {
public:
    static CPELTPtr<IAnalysisMetaData> Create();
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // The date, then the own flag; the values are not reset.
    void ResetModified() override;

#define PELT_ANALYSIS_TEXT(Name)                                                                   \
    bool Get##Name(std::string& value) const override {                                            \
        return GetStringValue(CAnalysisMetaDataConstants::s_s##Name, value);                       \
    }                                                                                              \
    void Set##Name(const std::string& value) override {                                            \
        SetStringValue(CAnalysisMetaDataConstants::s_s##Name, value);                              \
    }
    PELT_ANALYSIS_TEXT(Title)
    PELT_ANALYSIS_TEXT(Name)
    PELT_ANALYSIS_TEXT(PathName)
    PELT_ANALYSIS_TEXT(InstrumentName)
    PELT_ANALYSIS_TEXT(UserName)
    PELT_ANALYSIS_TEXT(MethodName)
    PELT_ANALYSIS_TEXT(SampleName)
    PELT_ANALYSIS_TEXT(Comment1)
    PELT_ANALYSIS_TEXT(Comment2)
    PELT_ANALYSIS_TEXT(Comment3)
#undef PELT_ANALYSIS_TEXT
    const CPELTPtr<IDateTime>& GetDateTime() const override {
        return m_pDateTime;
    }
    void SetDateTime(const CPELTPtr<IDateTime>& dateTime) override {
        if (dateTime != m_pDateTime)
            m_pDateTime = dateTime;
    }

protected:
    CAnalysisMetaData();
    CAnalysisMetaData(const CAnalysisMetaData& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IAnalysisMetaData*>(this));
    }

private:
    CPELTPtr<IDateTime> m_pDateTime;
};

// The storage, wiring, hooks and queries that a spectrum collection and an analysis
// share. Elements are wired while they are held and unwired when they leave or the
// collection goes.
template <class I>
class CSpectrumVector : public CPELT,
                        public CObjectVector<I>,
                        public CModifiedFlagHandler,
                        public IModified,
                        public IEvent,
                        public IModifiedEventHandler {
protected:
    using Base = CObjectVector<I>;
    using Item = CPELTPtr<ISpectrum>;

public:
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER

    // Index at or beyond the size throws 0xC8300007.
    void SetItem(uint32_t index, const Item& item) override;
    void Add(const Item& item) override {
        SetModifiedHandlerToObject(item);
        Base::Add(item);
    }
    void InsertAt(uint32_t index, const Item& item) override {
        SetModifiedHandlerToObject(item);
        Base::InsertAt(index, item);
    }
    // Index at or beyond the size throws 0xC8300007.
    void RemoveAt(uint32_t index) override;
    void RemoveAll() override;
    // Each element, then the own flag.
    void ResetModified() override;

    void GetRootSpectra(CPELTPtr<ISpectrumCollection>& out) const override;
    void GetChildSpectra(const Item& spectrum, bool recursive,
                         CPELTPtr<ISpectrumCollection>& out) const override;
    void RemoveChildSpectra(const Item& spectrum) override;
    void RemoveAllChildSpectra(const Item& spectrum) override;
    void RemoveSpectrum(const Item& spectrum) override;

    ~CSpectrumVector() override;

protected:
    CSpectrumVector() { CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this)); }
    CSpectrumVector(const CSpectrumVector& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<I*>(this));
    }

    void OnVectorModified() override { SetModifiedFlag(true); }
    void OnVectorItemChanged(uint32_t index) override;
    void OnVectorItemAdded(uint32_t index) override;
    void OnVectorItemRemoved(const Item& removed) override;
    void OnVectorCleared() override;

    void CheckIndex(uint32_t index) const;
    // Erases every element whose parent is S (or, deep, that has S on its parent chain)
    // directly from the storage; the modified flag is set once when anything went.
    void EraseChildren(const Item& spectrum, bool deep);
    void WireAll();
    void UnwireAll();

private:
    template <class Call> void FireCollection(Call&& call);
};

class CSpectrumCollection : public CSpectrumVector<ISpectrumCollection> {
public:
    static CPELTPtr<ISpectrumCollection> Create();
    CPELTPtr<IObject> Clone() const override;

protected:
    CSpectrumCollection() = default;
    CSpectrumCollection(const CSpectrumCollection& other) : CSpectrumVector(other) {}
};

class IAnalysis : public ISpectrumCollection {
public:
    virtual const CPELTPtr<IAnalysisMetaData>& GetMetaData() const = 0;
    virtual void SetMetaData(CPELTPtr<IAnalysisMetaData> metaData) = 0;
    // The spectrum standing for the processing state of the spectrum's raw spectrum.
    virtual CPELTPtr<ISpectrum> GetResultSpectrum(const CPELTPtr<ISpectrum>& spectrum) const = 0;
    virtual void SetResultSpectrum(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void ResetResultSpectrum(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void GetRawSpectra(CPELTPtr<ISpectrumCollection>& out) const = 0;
    virtual void GetResultSpectra(CPELTPtr<ISpectrumCollection>& out) const = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

class CAnalysis : public CSpectrumVector<IAnalysis>, public ICreationCounter {
public:
    static CPELTPtr<IAnalysis> Create();
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // The metadata, then each spectrum, then the own flag.
    void ResetModified() override;

    // An old result spectrum hands its place in the result list to the new element.
    void SetItem(uint32_t index, const Item& item) override;
    // The children of the removed spectrum move to its parent; it leaves the result list.
    void RemoveAt(uint32_t index) override;
    void RemoveAll() override;
    void RemoveChildSpectra(const Item& spectrum) override;
    void RemoveSpectrum(const Item& spectrum) override { RemoveItem(spectrum); }

    const CPELTPtr<IAnalysisMetaData>& GetMetaData() const override { return m_pMetaData; }
    void SetMetaData(CPELTPtr<IAnalysisMetaData> metaData) override;
    // Null spectrum or root throws 0xC8300005. For a Zolt spectrum of an analysis with
    // neither spectra nor results the answer is null.
    CPELTPtr<ISpectrum> GetResultSpectrum(const Item& spectrum) const override;
    void SetResultSpectrum(const Item& spectrum) override;
    void ResetResultSpectrum(const Item& spectrum) override;
    void GetRawSpectra(CPELTPtr<ISpectrumCollection>& out) const override { GetRootSpectra(out); }
    void GetResultSpectra(CPELTPtr<ISpectrumCollection>& out) const override;
    bool IsEnabled() const override { return m_bEnabled; }
    void SetEnabled(bool enabled) override { m_bEnabled = enabled; }
    uint32_t GetCreationID() const override { return m_CreationID.Get(); }

    ~CAnalysis() override;

protected:
    CAnalysis();
    CAnalysis(const CAnalysis& other);

private:
    // The first result, else the last spectrum, else null: what a fragment analysis
    // shows as its result.
    Item ZoltResult() const;
    void RemoveFromResults(const Item& spectrum);

    CPELTPtr<IAnalysisMetaData> m_pMetaData;
    bool m_bEnabled = false;
    CPELTPtr<ISpectrumCollection> m_pResultSpectra;
    CCreationID<CAnalysis> m_CreationID;
};

class IAnalysisCollection : public IVector<CPELTPtr<IAnalysis>> {};

// The open analyses. Adding and removing analyses neither marks it nor fires anything;
// only the changes of the analyses it holds reach it.
class CAnalysisCollection : public CPELT,
                            public CObjectVector<IAnalysisCollection>,
                            public CModifiedFlagHandler,
                            public IModified,
                            public IEvent,
                            public IModifiedEventHandler {
    using Base = CObjectVector<IAnalysisCollection>;
    using Item = CPELTPtr<IAnalysis>;

public:
    static CPELTPtr<IAnalysisCollection> Create();
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // Each analysis, then the own flag.
    void ResetModified() override;

    // Index at or beyond the size throws 0xC8300007.
    void SetItem(uint32_t index, const Item& item) override;
    void Add(const Item& item) override;
    void InsertAt(uint32_t index, const Item& item) override;
    // Index at or beyond the size throws 0xC8300007.
    void RemoveAt(uint32_t index) override;
    void RemoveAll() override;

    ~CAnalysisCollection() override;

protected:
    CAnalysisCollection();
    CAnalysisCollection(const CAnalysisCollection& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IAnalysisCollection*>(this));
    }
};

} // namespace VEXA::PELT
