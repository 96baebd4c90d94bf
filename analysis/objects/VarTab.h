/*
 * Layers tables, entries and metadata on the map of typed values. A table finds an entry by
 * parameter name, the entry finds its datum under the key "Value", and the exact type of that
 * datum decides whether a typed read succeeds. Setting or removing an item marks the object that
 * contains it, but a change inside a value does not climb to the entry or the table; the metadata
 * alone listens to a child, its date. ResetModified works the other way and goes down to the
 * values. Constructors are protected, so callers get objects from Create or Clone.
 */
#pragma once
// The variable table of a spectrum: its acquisition and processing parameters as a map
// of entries keyed by the parameter's name in the acquisition files, with typed accessors
// for the parameters the program reads and writes itself. The generic table keeps
// entries but knows none of the typed properties; the tables of acquisition folders
// derive from it and answer them from their entries. Also the metadata of a spectrum.

#include "analysis/objects/DateTime.h"
#include "analysis/objects/ValueMap.h"

#include <string>
#include <utility>

namespace VEXA::PELT {

// Keys of an entry's value map. Getters and setters meet only through these strings, so a datum
// stored under a different spelling is simply not found.
struct CVarTabEntryConstants {
    inline static const std::string s_sXVTName = "XVTName";
    inline static const std::string s_sVariableName = "VariableName";
    inline static const std::string s_sInfo = "Info";
    inline static const std::string s_sUnit = "Unit";
    inline static const std::string s_sGroup = "Group";
    // The datum under this key may have any type a value can hold; the other keys are read as
    // texts.
    inline static const std::string s_sValue = "Value";
    inline static const std::string s_sUsage = "Usage";
};

// One parameter of the table: its datum and the texts that describe it. The datum is required when
// it is read, whereas a missing description is no error.
class IVarTabEntry : public IObject {
public:
    // A missing value throws 0xC8300005.
    virtual CPELTPtr<IValue> GetValue() = 0;
    // Holds the object itself, not a copy.
    virtual void SetValue(const CPELTPtr<IValue>& value) = 0;
    // The text comes from IValue::ToString, so its form follows the datum's type: the double 1.5
    // gives "1.500000000000000" and an enumeration item gives its text without the number.
    virtual void GetValueAsString(std::string& text) const = 0;
    // A missing key leaves the text untouched.
    virtual void GetXVTName(std::string& text) const = 0;
    // This getter and those below report nothing about success. A caller that must tell a missing
    // text from a present one sets the argument to a known text first and compares afterwards.
    virtual void GetVariableName(std::string& text) const = 0;
    virtual void GetGroupName(std::string& text) const = 0;
    virtual void GetUnit(std::string& text) const = 0;
    virtual void GetInfo(std::string& text) const = 0;
    virtual void GetUsage(std::string& text) const = 0;
};

// An entry is itself a value map, so the keyed getters and setters of CValueMap work on it besides
// the named accessors. Through IVarTabEntry only the named ones can be seen.
class CVarTabEntry : public CValueMap, public IVarTabEntry {
public:
    static CPELTPtr<IVarTabEntry> Create();

    // Overrides the map's Clone, which would make a plain CValueMap without the entry interface.
    CPELTPtr<IObject> Clone() const override;
    // Stated again although CValueMap has it, because IVarTabEntry adds a second interface derived
    // from IObject.
    PELT_IMPLEMENT_REFCOUNT

    CPELTPtr<IValue> GetValue() override;
    // Stores the pointer under "Value", replacing the former value object; whoever still holds
    // that former object no longer reaches the entry through it.
    void SetValue(const CPELTPtr<IValue>& value) override;
    // A missing value throws 0xC8300005.
    void GetValueAsString(std::string& text) const override;
    // A key that holds something other than a text also leaves the argument as it was, here and in
    // the getters below, since GetText passes on successful reads only.
    void GetXVTName(std::string& text) const override {
        GetText(CVarTabEntryConstants::s_sXVTName, text);
    }
    void GetVariableName(std::string& text) const override {
        GetText(CVarTabEntryConstants::s_sVariableName, text);
    }
    void GetGroupName(std::string& text) const override {
        GetText(CVarTabEntryConstants::s_sGroup, text);
    }
    void GetUnit(std::string& text) const override {
        GetText(CVarTabEntryConstants::s_sUnit, text);
    }
    void GetInfo(std::string& text) const override {
        GetText(CVarTabEntryConstants::s_sInfo, text);
    }
    void GetUsage(std::string& text) const override {
        GetText(CVarTabEntryConstants::s_sUsage, text);
    }

protected:
    CVarTabEntry() = default;
    // Memberwise copying is enough because the entry adds no data of its own; all it holds lies in
    // the value map.
    CVarTabEntry(const CVarTabEntry& other) = default;
    // The object named in change notices is given by its IVarTabEntry face, where the base class
    // would give the IValueMap face.
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IVarTabEntry*>(this));
    }

private:
    void GetText(const std::string& key, std::string& text) const;
};

// A map of entries by parameter name, with typed properties beside it. The properties let callers
// read and write a parameter without knowing the key or the entry type that a particular table
// uses for it.
class IVarTab : public IMap<std::string, CPELTPtr<IVarTabEntry>> {
public:
    // Writes what the table knows into a calibration or metadata object.
    virtual void UpdateObject(const CPELTPtr<IObject>& object) const = 0;
    // Takes over what another table, a calibration or a metadata object holds.
    virtual void UpdateVarTab(const CPELTPtr<IObject>& object) = 0;
    // An action without a result: the generic table does nothing here, so a caller cannot tell
    // from the call whether anything was undone.
    virtual void UndoAllProcessing() = 0;
    virtual bool IsBaseLineSubtracted() const = 0;

    // The getters from here on return true only when the table knows the property, so their result
    // has to be checked before the argument is used. The setters return nothing; a caller that
    // needs to know whether a value was taken has to read it back.
    virtual bool GetTitle(std::string& value) const = 0;
    virtual void SetTitle(const std::string& value) = 0;
    virtual bool GetInstrumentName(std::string& value) const = 0;
    virtual void SetInstrumentName(const std::string& value) = 0;
    virtual bool GetInstrumentType(int& value) const = 0;
    // The instrument type as its text (the name of the type, not its number); a table
    // that does not know the type's text answers false.
    virtual bool GetInstrumentTypeString(std::string& value) const = 0;
    virtual void SetInstrumentType(const int& value) = 0;
    virtual bool GetAppType(int& value) const = 0;
    virtual void SetAppType(const int& value) = 0;
    // The A at the end is deliberate in use, not matched by the setter: Windows headers define
    // GetUserName as a macro for GetUserNameA or GetUserNameW, and the written-out name stays the
    // same with or without those headers.
    virtual bool GetUserNameA(std::string& value) const = 0;
    virtual void SetUserName(const std::string& value) = 0;
    virtual bool GetSampleName(std::string& value) const = 0;
    virtual void SetSampleName(const std::string& value) = 0;
    virtual bool GetComment1(std::string& value) const = 0;
    virtual void SetComment1(const std::string& value) = 0;
    virtual bool GetComment2(std::string& value) const = 0;
    virtual void SetComment2(const std::string& value) = 0;
    virtual bool GetComment3(std::string& value) const = 0;
    virtual void SetComment3(const std::string& value) = 0;
    virtual bool GetExpNo(int& value) const = 0;
    virtual void SetExpNo(const int& value) = 0;
    virtual bool GetChipNoName(std::string& value) const = 0;
    virtual void SetChipNoName(const std::string& value) = 0;
    virtual bool GetPatchNoName(std::string& value) const = 0;
    virtual void SetPatchNoName(const std::string& value) = 0;
    virtual bool GetTargetID(int& value) const = 0;
    virtual void SetTargetID(const int& value) = 0;
    virtual bool GetTargetCounter(int& value) const = 0;
    virtual void SetTargetCounter(const int& value) = 0;
    virtual bool GetTargetName(std::string& value) const = 0;
    virtual void SetTargetName(const std::string& value) = 0;
    virtual bool GetTargetPartNr(std::string& value) const = 0;
    virtual void SetTargetPartNr(const std::string& value) = 0;
    virtual bool GetTargetSerialNr(std::string& value) const = 0;
    virtual void SetTargetSerialNr(const std::string& value) = 0;
    virtual bool GetRunDefinitionID(std::string& value) const = 0;
    virtual void SetRunDefinitionID(const std::string& value) = 0;
    virtual bool GetTarvoCode(std::string& value) const = 0;
    virtual void SetTarvoCode(const std::string& value) = 0;
    virtual bool GetGelCode(std::string& value) const = 0;
    virtual void SetGelCode(const std::string& value) = 0;
    virtual bool GetMSDataID(std::string& value) const = 0;
    virtual void SetMSDataID(const std::string& value) = 0;
    virtual bool GetSpectrumID(std::string& value) const = 0;
    virtual void SetSpectrumID(const std::string& value) = 0;
    virtual bool GetReferencedSpectrumID(std::string& value) const = 0;
    virtual void SetReferencedSpectrumID(const std::string& value) = 0;
    // The counts are unsigned long, which C++ treats as a type distinct from unsigned int even
    // where both have 32 bits. CVarTab::GetValue has no overload for it, so a table that answers
    // from its entries must read another type and convert.
    virtual bool GetCountOfAveragedSpectra(unsigned long& value) const = 0;
    virtual void SetCountOfAveragedSpectra(const unsigned long& value) = 0;
    virtual bool GetNoOfRawDataPoints(unsigned long& value) const = 0;
    virtual void SetNoOfRawDataPoints(const unsigned long& value) = 0;
    virtual bool GetNoOfProcessedDataPoints(unsigned long& value) const = 0;
    virtual void SetNoOfProcessedDataPoints(const unsigned long& value) = 0;
    virtual bool GetAcquisitionMethodName(std::string& value) const = 0;
    virtual void SetAcquisitionMethodName(const std::string& value) = 0;
    virtual bool GetMolbenchMethodName(std::string& value) const = 0;
    virtual void SetMolbenchMethodName(const std::string& value) = 0;
    virtual bool GetSourceVoltage1(double& value) const = 0;
    virtual void SetSourceVoltage1(const double& value) = 0;
    virtual bool GetSourceVoltage2(double& value) const = 0;
    virtual void SetSourceVoltage2(const double& value) = 0;
    virtual bool GetLensVoltage(double& value) const = 0;
    virtual void SetLensVoltage(const double& value) = 0;
    virtual bool GetReflectorVoltage(double& value) const = 0;
    virtual void SetReflectorVoltage(const double& value) = 0;
    virtual bool GetZOLTCalibrationFileName(std::string& value) const = 0;
    virtual void SetZOLTCalibrationFileName(const std::string& value) = 0;
    virtual bool GetMassControlListFileName(std::string& value) const = 0;
    virtual void SetMassControlListFileName(const std::string& value) = 0;
    // The calibration figures can only be read through this interface; there are no matching
    // setters.
    virtual bool GetCalibrationML1(double& value) const = 0;
    virtual bool GetCalibrationML2(double& value) const = 0;
    virtual bool GetCalibrationML3(double& value) const = 0;
    virtual bool GetCalibrationTimeDelay(double& value) const = 0;
    virtual bool GetCalibrationTimeBase(double& value) const = 0;
};

// The generic table: entries only. Every typed getter answers false and leaves its
// argument alone, every typed setter ignores its value; the acquisition-folder tables
// override them. It does not listen to its entries.
class CVarTab : public CPELT,
                public CModifiedFlagHandler,
                public CObjectMap<IVarTab>,
                public IModified,
                public IEvent {
public:
    // Gives an empty table whose typed properties are all unknown; entries come in through the map
    // interface.
    static CPELTPtr<IVarTab> Create();

    // Makes a plain CVarTab. A derived table must override it, or its clone would lose the typed
    // properties and any members it adds.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_AND_EVENT
    // Every entry, then the own flag.
    void ResetModified() override;

    // The empty bodies accept any object, null included, and change nothing.
    void UpdateObject(const CPELTPtr<IObject>&) const override {}
    void UpdateVarTab(const CPELTPtr<IObject>&) override {}
    void UndoAllProcessing() override {}
    bool IsBaseLineSubtracted() const override { return false; }

// Expands to one getter and one setter that override a pair of IVarTab. Both names are passed
// because they cannot always be derived from each other, as GetUserNameA and SetUserName show. The
// override keyword makes the compiler refuse a Type that differs from the interface, for example
// int where IVarTab has unsigned long.
#define PELT_VARTAB_UNKNOWN(Get, Set, Type)                                                        \
    bool Get(Type&) const override {                                                               \
        return false;                                                                              \
    }                                                                                              \
    void Set(const Type&) override {}
    PELT_VARTAB_UNKNOWN(GetTitle, SetTitle, std::string)
    PELT_VARTAB_UNKNOWN(GetInstrumentName, SetInstrumentName, std::string)
    PELT_VARTAB_UNKNOWN(GetInstrumentType, SetInstrumentType, int)
    PELT_VARTAB_UNKNOWN(GetAppType, SetAppType, int)
    PELT_VARTAB_UNKNOWN(GetUserNameA, SetUserName, std::string)
    PELT_VARTAB_UNKNOWN(GetSampleName, SetSampleName, std::string)
    PELT_VARTAB_UNKNOWN(GetComment1, SetComment1, std::string)
    PELT_VARTAB_UNKNOWN(GetComment2, SetComment2, std::string)
    PELT_VARTAB_UNKNOWN(GetComment3, SetComment3, std::string)
    PELT_VARTAB_UNKNOWN(GetExpNo, SetExpNo, int)
    PELT_VARTAB_UNKNOWN(GetChipNoName, SetChipNoName, std::string)
    PELT_VARTAB_UNKNOWN(GetPatchNoName, SetPatchNoName, std::string)
    PELT_VARTAB_UNKNOWN(GetTargetID, SetTargetID, int)
    PELT_VARTAB_UNKNOWN(GetTargetCounter, SetTargetCounter, int)
    PELT_VARTAB_UNKNOWN(GetTargetName, SetTargetName, std::string)
    PELT_VARTAB_UNKNOWN(GetTargetPartNr, SetTargetPartNr, std::string)
    PELT_VARTAB_UNKNOWN(GetTargetSerialNr, SetTargetSerialNr, std::string)
    PELT_VARTAB_UNKNOWN(GetRunDefinitionID, SetRunDefinitionID, std::string)
    PELT_VARTAB_UNKNOWN(GetTarvoCode, SetTarvoCode, std::string)
    PELT_VARTAB_UNKNOWN(GetGelCode, SetGelCode, std::string)
    PELT_VARTAB_UNKNOWN(GetMSDataID, SetMSDataID, std::string)
    PELT_VARTAB_UNKNOWN(GetSpectrumID, SetSpectrumID, std::string)
    PELT_VARTAB_UNKNOWN(GetReferencedSpectrumID, SetReferencedSpectrumID, std::string)
    PELT_VARTAB_UNKNOWN(GetCountOfAveragedSpectra, SetCountOfAveragedSpectra, unsigned long)
    PELT_VARTAB_UNKNOWN(GetNoOfRawDataPoints, SetNoOfRawDataPoints, unsigned long)
    PELT_VARTAB_UNKNOWN(GetNoOfProcessedDataPoints, SetNoOfProcessedDataPoints, unsigned long)
    PELT_VARTAB_UNKNOWN(GetAcquisitionMethodName, SetAcquisitionMethodName, std::string)
    PELT_VARTAB_UNKNOWN(GetMolbenchMethodName, SetMolbenchMethodName, std::string)
    PELT_VARTAB_UNKNOWN(GetSourceVoltage1, SetSourceVoltage1, double)
    PELT_VARTAB_UNKNOWN(GetSourceVoltage2, SetSourceVoltage2, double)
    PELT_VARTAB_UNKNOWN(GetLensVoltage, SetLensVoltage, double)
    PELT_VARTAB_UNKNOWN(GetReflectorVoltage, SetReflectorVoltage, double)
    PELT_VARTAB_UNKNOWN(GetZOLTCalibrationFileName, SetZOLTCalibrationFileName, std::string)
    PELT_VARTAB_UNKNOWN(GetMassControlListFileName, SetMassControlListFileName, std::string)
#undef PELT_VARTAB_UNKNOWN
    bool GetCalibrationML1(double&) const override {
        // Written out by hand, like the four below, since the macro would also declare a setter
        // and IVarTab has none for it to override.
        return false;
    }
    bool GetCalibrationML2(double&) const override {
        return false;
    }
    bool GetCalibrationML3(double&) const override {
        return false;
    }
    bool GetCalibrationTimeDelay(double&) const override {
        return false;
    }
    bool GetCalibrationTimeBase(double&) const override {
        return false;
    }

    // The generic table knows no instrument type: false, the text untouched.
    bool GetInstrumentTypeString(std::string&) const override {
        return false;
    }

protected:
    CVarTab() = default;
    // Protected, so that copying from outside goes through Clone, which also switches the copy's
    // notification on.
    CVarTab(const CVarTab& other) = default;
    // Gives the table by its IVarTab face as the object that change notices are about.
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IVarTab*>(this));
    }
    // Reached when the map's items are set or removed. A datum changed inside an entry does not
    // come this way, so the table's flag stays as it was.
    void OnMapModified() override {
        SetModifiedFlag(true);
    }

    // Typed reads of an entry's value: false without an entry; otherwise the value's
    // exact type decides (a mismatch resets out to the type's empty value). An entry
    // without a value throws 0xC8300005.
    bool GetValue(const std::string& key, std::string& value) const;
    // Yields the number and the text together. An entry holding the item (2, "on") can be read by
    // this overload only; the std::string overload answers false and gives the empty text.
    bool GetValue(const std::string& key, EnumValue& value) const;
    // No rounding or widening takes place: an entry holding the double 5.0 answers false here and
    // sets value to 0.
    bool GetValue(const std::string& key, int& value) const;
    bool GetValue(const std::string& key, double& value) const;
    // False without an entry; otherwise the entry's value takes the datum (and its type).
    bool SetValue(const std::string& key, const EnumValue& value);
    // An int argument converts to double and lands here: SetValue(key, 5) stores 5.0, and a later
    // GetValue into an int answers false.
    bool SetValue(const std::string& key, const double& value);

private:
    // The bodies of both templates are in the source file, so derived tables use the overloads
    // above. A further type needs a new overload there.
    template <class V> bool GetTyped(const std::string& key, V& value) const;
    template <class V> bool SetTyped(const std::string& key, const V& value);
};

// Keys of the metadata's texts in its value map. The date has no key, because it is kept as a
// member.
struct CSpectrumMetaDataConstants {
    inline static const std::string s_sName = "Name";
    inline static const std::string s_sFilePath = "FilePath";
    inline static const std::string s_sOperations = "Operations";
};

// Describes one spectrum by optional texts and a date. The text getters tell by their result
// whether the text was ever set; the date is handed out as an object.
class ISpectrumMetaData : public IObject {
public:
    virtual bool GetName(std::string& value) const = 0;
    virtual void SetName(const std::string& value) = 0;
    virtual bool GetFilePath(std::string& value) const = 0;
    virtual void SetFilePath(const std::string& value) = 0;
    virtual bool GetOperations(std::string& value) const = 0;
    virtual void SetOperations(const std::string& value) = 0;
    // Returns a reference to the member pointer, so a kept reference shows the new date after
    // SetDateTime. Copy the pointer to hold on to the present date.
    virtual const CPELTPtr<IDateTime>& GetDateTime() const = 0;
    // Listens to the new date without marking the metadata.
    virtual void SetDateTime(const CPELTPtr<IDateTime>& dateTime) = 0;
};

// A value map for the texts that is also the handler of its date's change events. The handler
// interface is what lets it attach itself to the date; the texts in the map are still not listened
// to.
class CSpectrumMetaData : public CValueMap, public ISpectrumMetaData, public IModifiedEventHandler {
public:
    // No keys; the date is the current UTC time, a child in the change protocol.
    static CPELTPtr<ISpectrumMetaData> Create();

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // The date, then the values and the own flag.
    void ResetModified() override;

    bool GetName(std::string& value) const override;
    void SetName(const std::string& value) override;
    bool GetFilePath(std::string& value) const override;
    void SetFilePath(const std::string& value) override;
    bool GetOperations(std::string& value) const override;
    void SetOperations(const std::string& value) override;
    const CPELTPtr<IDateTime>& GetDateTime() const override { return m_pDateTime; }
    // Takes the object itself and not a copy, so changes the caller later makes to that date reach
    // the metadata. Passing the date already held does nothing.
    void SetDateTime(const CPELTPtr<IDateTime>& dateTime) override;

    // Unlike other value maps the metadata hears its date.
    int64_t GetEventHandlerID() const override { return CModifiedFlagHandler::GetEventHandlerID(); }
    // The forwarding is needed because a function inherited from one base does not implement a
    // virtual function of another, unrelated base. The work is done by the flag handler that this
    // class gets through CValueMap.
    void OnModified(const CPELTPtr<IObject>& object) override {
        CModifiedFlagHandler::OnModified(object);
    }
    void OnModifiedChanged(const CPELTPtr<IObject>& object) override {
        CModifiedFlagHandler::OnModifiedChanged(object);
    }

    // Needs a body of its own to detach the handler from the date, which others may still hold.
    ~CSpectrumMetaData() override;

protected:
    CSpectrumMetaData();
    // Written out because a memberwise copy would share the date with the original and attach no
    // handler for the copy.
    CSpectrumMetaData(const CSpectrumMetaData& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ISpectrumMetaData*>(this));
    }

private:
    // Whichever date is held here has this object's handler attached. Code that replaces the
    // pointer must detach the old date first and attach the new one afterwards, as SetDateTime
    // does.
    CPELTPtr<IDateTime> m_pDateTime;
};

} // namespace VEXA::PELT
