/*
 * Lets several interface objects stand in front of one spectrum and ties its lifetime to theirs. A
 * caller holds a proxy by its interface; a call passes through the stored pointer to the spectrum,
 * and the spectrum's return code comes back as it is. CSpectrumProxyBase raises the common count
 * on construction and lowers it on destruction, whichever mix of views is held. There are five
 * read views and four write views: calibration has no write view of its own, and is set through
 * the write spectrum proxy.
 */
#pragma once
// The read and write proxies of the acquisition-folder spectrum. The data-access layer
// hands out one interface object per view of a spectrum (the spectrum, its data, its
// parameter table, calibration and processed results, each to read and to write), while
// one CYombaSpectrum does the work. Each proxy implements one interface, forwards every
// call unchanged to the spectrum member of the same name, and shares the spectrum's
// proxy count: the last proxy released deletes the spectrum, whose destructor writes
// what is still pending. The count is a plain integer: all proxies of one spectrum live
// on one thread, as every object of the layer.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"

namespace VEXA::SORV::YOMBA {

// Named here only as a friend, so the factory's header is not needed.
class CYombaFactory;

// The shared ownership of a spectrum object by its proxies.
template <class TSpectrum> class CSpectrumProxyBase {
protected:
    // Neither pointer is tested: useCount must point to a counter, as it is raised at once. All
    // proxies of one spectrum must receive the same counter. With two counters, each could fall to
    // zero by itself and the spectrum would be deleted twice.
    CSpectrumProxyBase(TSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : m_pSpectrum(spectrum), m_pUseCount(useCount) {
        ++*m_pUseCount;
    }
    // Drops this proxy's share. With two proxies the count is 2: the first release leaves 1 and
    // the spectrum stays, the second reaches 0 and deletes it. The counter itself is still alive
    // during the delete, because m_pUseCount is destroyed only after this body. TSpectrum must be
    // a complete type here, which is why the spectrum's header is included and a forward
    // declaration would not do.
    ~CSpectrumProxyBase() {
        if (--*m_pUseCount == 0)
            delete m_pSpectrum;
    }
    // A member-wise copy would take the pointer without raising the count. From a count of 1,
    // destroying the copy would delete the spectrum while the original still points to it.
    CSpectrumProxyBase(const CSpectrumProxyBase&) = delete;
    CSpectrumProxyBase& operator=(const CSpectrumProxyBase&) = delete;

    // Valid for as long as this proxy lives, since the proxy holds one share of the count. A const
    // TSpectrum does not prevent the delete above: C++ allows deleting through a pointer to const.
    TSpectrum* m_pSpectrum;
    // Shared so that the counter outlives whichever proxy happens to be released first.
    boost::shared_ptr<int32_t> m_pUseCount;
};

// The read view of the spectrum itself. The base is private, so users of the interface cannot
// reach the spectrum pointer or the count, and its const spectrum type limits the forwards to
// const members.
class CReadSpectrumProxy : public READ::ISpectrum,
                           private CSpectrumProxyBase<const CYombaSpectrum> {
public:
    CRetCode GetID(int& id) const override { return m_pSpectrum->GetID(id); }
    CRetCode GetName(std::string& name) const override { return m_pSpectrum->GetName(name); }
    CRetCode GetUTCDateTime(READ::CDateTimeTZI& time) const override {
        return m_pSpectrum->GetUTCDateTime(time);
    }
    CRetCode GetLocalDateTime(READ::CDateTime& time) const override {
        return m_pSpectrum->GetLocalDateTime(time);
    }
    CRetCode GetMSMSParents(std::vector<double>& masses) const override {
        return m_pSpectrum->GetMSMSParents(masses);
    }
    CRetCode GetRetentionTime(double& time) const override {
        return m_pSpectrum->GetRetentionTime(time);
    }
    CRetCode GetSpecData(boost::shared_ptr<const READ::ISpecData>& out,
                         eSPECTRUM_TYPE kind) const override {
        return m_pSpectrum->GetSpecData(out, kind);
    }
    CRetCode GetSpecData(boost::shared_ptr<const READ::ISpecData>& out) const override {
        return m_pSpectrum->GetSpecData(out);
    }
    CRetCode GetCalibration(boost::shared_ptr<const READ::ICalibration>& out,
                            const std::string& calibrationFile) const override {
        return m_pSpectrum->GetCalibration(out, calibrationFile);
    }
    CRetCode GetCalibration(boost::shared_ptr<const READ::ICalibration>& out) const override {
        // The spectrum has one member for both overloads; this one supplies an empty file name, so
        // a change to that member affects both.
        return m_pSpectrum->GetCalibration(out, std::string());
    }
    CRetCode GetVarTab(boost::shared_ptr<const READ::IVarTab>& out) const override {
        return m_pSpectrum->GetVarTab(out);
    }
    CRetCode GetProcessed(boost::shared_ptr<const READ::IProcessed>& out) const override {
        return m_pSpectrum->GetProcessed(out);
    }
    // Override compiles only because the interface's destructor is virtual. Deleting a proxy
    // through its interface pointer therefore still runs the base destructor that lowers the
    // count.
    ~CReadSpectrumProxy() override = default;

protected:
    friend class CYombaFactory;
    // Not public, because the spectrum and the counter must belong together; the befriended
    // factory is the one to pair them. The same holds for the other proxies below.
    CReadSpectrumProxy(const CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The read view of the data points. Ranges and the x mode are passed on unchecked, so any
// validation belongs in the spectrum.
class CReadSpecDataProxy : public READ::ISpecData,
                           private CSpectrumProxyBase<const CYombaSpectrum> {
public:
    CRetCode GetXValues(std::vector<double>& x, eXVAL_MODE mode) const override {
        return m_pSpectrum->GetXValues(x, mode);
    }
    CRetCode GetYValues(std::vector<double>& y) const override {
        return m_pSpectrum->GetYValues(y);
    }
    CRetCode GetYInterval(std::vector<double>& y, double from, double to,
                          eXVAL_MODE mode) const override {
        return m_pSpectrum->GetYInterval(y, from, to, mode);
    }
    CRetCode GetXMinMax(double& min, double& max, eXVAL_MODE mode) const override {
        return m_pSpectrum->GetXMinMax(min, max, mode);
    }
    CRetCode GetYMinMax(double& min, double& max) const override {
        return m_pSpectrum->GetYMinMax(min, max);
    }
    ~CReadSpecDataProxy() override = default;

protected:
    friend class CYombaFactory;
    CReadSpecDataProxy(const CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The read view of the parameter table. An overload added to the spectrum alone stays out of reach
// until the interface and this class have it too.
class CReadVarTabProxy : public READ::IVarTab, private CSpectrumProxyBase<const CYombaSpectrum> {
public:
    CRetCode GetNumberOfParameters(int& count) const override {
        return m_pSpectrum->GetNumberOfParameters(count);
    }
    CRetCode GetParameter(CParameter& out, int index) const override {
        return m_pSpectrum->GetParameter(out, index);
    }
    CRetCode GetParameter(CParameter& out, const std::string& name) const override {
        return m_pSpectrum->GetParameter(out, name);
    }
    CRetCode GetEnum(std::string& text, int value, const std::string& name) const override {
        return m_pSpectrum->GetEnum(text, value, name);
    }
    ~CReadVarTabProxy() override = default;

protected:
    friend class CYombaFactory;
    CReadVarTabProxy(const CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The read view of the calibration. It takes a share in the spectrum like the other views, so it
// stays usable after the spectrum proxy has been released.
class CReadCalibrationProxy : public READ::ICalibration,
                              private CSpectrumProxyBase<const CYombaSpectrum> {
public:
    CRetCode GetCalibrator(boost::shared_ptr<QUOR::CCalibrator>& out) const override {
        return m_pSpectrum->GetCalibrator(out);
    }
    ~CReadCalibrationProxy() override = default;

protected:
    friend class CYombaFactory;
    CReadCalibrationProxy(const CYombaSpectrum* spectrum,
                          const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The read view of the processed results. Spectra and peak lists go out through the out argument
// and are not kept here, so the proxy adds no hold on them.
class CReadProcessedProxy : public READ::IProcessed,
                            private CSpectrumProxyBase<const CYombaSpectrum> {
public:
    CRetCode GetSpectrum(boost::shared_ptr<const READ::ISpectrum>& out, int index) const override {
        return m_pSpectrum->GetSpectrum(out, index);
    }
    CRetCode GetNumberOfSpec(int& count) const override {
        return m_pSpectrum->GetNumberOfSpec(count);
    }
    CRetCode GetPeakList(boost::shared_ptr<const READ::IPeakList>& out, int index) const override {
        return m_pSpectrum->GetPeakList(out, index);
    }
    CRetCode GetNumberOfPeakList(int& count) const override {
        return m_pSpectrum->GetNumberOfPeakList(count);
    }
    ~CReadProcessedProxy() override = default;

protected:
    friend class CYombaFactory;
    CReadProcessedProxy(const CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The write view of the spectrum itself. Its base takes the non-const spectrum type, since the
// setters change the object.
class CWriteSpectrumProxy : public WRITE::ISpectrum, private CSpectrumProxyBase<CYombaSpectrum> {
public:
    CRetCode SetMSMSLevel(const int& level) override { return m_pSpectrum->SetMSMSLevel(level); }
    CRetCode SetRetentionTime(const double& time) override {
        return m_pSpectrum->SetRetentionTime(time);
    }
    CRetCode AddSpecData(boost::shared_ptr<WRITE::ISpecData>& out, eSPECTRUM_TYPE kind) override {
        return m_pSpectrum->AddSpecData(out, kind);
    }
    CRetCode AddSpecData(boost::shared_ptr<WRITE::ISpecData>& out) override {
        return m_pSpectrum->AddSpecData(out);
    }
    CRetCode AddVarTab(boost::shared_ptr<WRITE::IVarTab>& out) override {
        return m_pSpectrum->AddVarTab(out);
    }
    CRetCode SetCalibrator(const boost::shared_ptr<QUOR::CCalibrator>& calibrator) override {
        return m_pSpectrum->SetCalibrator(calibrator);
    }
    CRetCode AddProcessed(boost::shared_ptr<WRITE::IProcessed>& out) override {
        return m_pSpectrum->AddProcessed(out);
    }
    CRetCode SetSourceFolder(const std::string& experimentFolder) override {
        return m_pSpectrum->SetSourceFolder(experimentFolder);
    }
    // Does not touch the count: the spectrum stays open for further calls, and the caller sees the
    // return code of the write, which the spectrum's destructor could not return.
    CRetCode Flush() override { return m_pSpectrum->Flush(); }
    ~CWriteSpectrumProxy() override = default;

protected:
    friend class CYombaFactory;
    CWriteSpectrumProxy(CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The write view of the data points. Only y values can be set; the interface has no setter for x.
class CWriteSpecDataProxy : public WRITE::ISpecData, private CSpectrumProxyBase<CYombaSpectrum> {
public:
    CRetCode SetYValues(const std::vector<double>& y) override {
        return m_pSpectrum->SetYValues(y);
    }
    ~CWriteSpecDataProxy() override = default;

protected:
    friend class CYombaFactory;
    CWriteSpecDataProxy(CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The write view of the parameter table. The type of the first argument, CAny or CParameter,
// selects the overload here and again in the spectrum.
class CWriteVarTabProxy : public WRITE::IVarTab, private CSpectrumProxyBase<CYombaSpectrum> {
public:
    CRetCode SetParameter(const CAny& value, const std::string& name) override {
        return m_pSpectrum->SetParameter(value, name);
    }
    CRetCode SetParameter(const CParameter& parameter, const std::string& name) override {
        return m_pSpectrum->SetParameter(parameter, name);
    }
    CRetCode Clear() override { return m_pSpectrum->Clear(); }
    ~CWriteVarTabProxy() override = default;

protected:
    friend class CYombaFactory;
    CWriteVarTabProxy(CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

// The write view of the processed results. The index goes to the spectrum unchecked, and the new
// child is returned through out without being kept here.
class CWriteProcessedProxy : public WRITE::IProcessed, private CSpectrumProxyBase<CYombaSpectrum> {
public:
    CRetCode AddSpectrum(boost::shared_ptr<WRITE::ISpectrum>& out, int index) override {
        return m_pSpectrum->AddSpectrum(out, index);
    }
    CRetCode AddPeakList(boost::shared_ptr<WRITE::IPeakList>& out, int index) override {
        return m_pSpectrum->AddPeakList(out, index);
    }
    ~CWriteProcessedProxy() override = default;

protected:
    friend class CYombaFactory;
    CWriteProcessedProxy(CYombaSpectrum* spectrum, const boost::shared_ptr<int32_t>& useCount)
        : CSpectrumProxyBase(spectrum, useCount) {}
};

} // namespace VEXA::SORV::YOMBA
