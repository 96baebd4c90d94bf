#pragma once
// The date and time value of the analysis objects: the date of an analysis, of a
// spectrum's processing, of a peak list and of a calibration. It stores no time zone;
// whoever creates it decides what the fields mean (the objects that stamp "now" take
// UTC, values read from acquisition data are taken as they come). The all-zero value
// means "not set".

#include "analysis/objects/Events.h"
#include "platform/crt/Time.h"

#include <cstdint>
#include <string>

namespace VEXA::PELT {

// The Win32 record: year, month (1-12), day of week (0 = Sunday), day, hour, minute,
// second, milliseconds, each unsigned 16-bit.
using SYSTEMTIME = platform::crt::SystemTime;

class IDateTime : public IObject {
public:
    // True when any field but the day of week is not zero.
    virtual bool IsValid() const = 0;
    virtual const SYSTEMTIME& GetDateTime() const = 0;
    // Copies all eight fields and marks the object modified, even for an equal value.
    virtual void SetDateTime(const SYSTEMTIME& time) = 0;
    virtual uint16_t GetYear() const = 0;
    virtual uint16_t GetMonth() const = 0;
    virtual uint16_t GetDayOfWeek() const = 0;
    virtual uint16_t GetDay() const = 0;
    virtual uint16_t GetHour() const = 0;
    virtual uint16_t GetMinute() const = 0;
    virtual uint16_t GetSecond() const = 0;
    virtual uint16_t GetMilliseconds() const = 0;
    // strftime conversions over the stored fields; the empty text for an invalid value.
    virtual void Format(const std::string& format, std::string& out) const = 0;
    // Format with "%Y-%m-%d %H:%M:%S".
    virtual void ToString(std::string& out) const = 0;
};

class CDateTime : public CPELT,
                  public CModifiedFlagHandler,
                  public IDateTime,
                  public IModified,
                  public IEvent {
public:
    // The six fields as given, each cut to 16 bits, no range check; day of week and
    // milliseconds 0. Change notification stays off: the flag changes, no handler hears
    // of it (the acquisition read filters make their dates this way).
    static CPELTPtr<IDateTime> Create(int year, int month, int day, int hour, int minute,
                                      int second);
    // All eight fields; notification on.
    static CPELTPtr<IDateTime> Create(const SYSTEMTIME& time);
    // "year c month c day hour c minute c second", any single separator characters c,
    // white space around them ignored; reading stops at the first number that cannot be
    // read, which and every later one stay 0. Made by the six-number Create.
    static CPELTPtr<IDateTime> Create(const std::string& text);
    // The current time in UTC from the system clock; notification on.
    static CPELTPtr<IDateTime> CreateNowUTC();

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_AND_EVENT
    PELT_FORWARD_RESET_MODIFIED

    bool IsValid() const override;
    const SYSTEMTIME& GetDateTime() const override { return m_Time; }
    void SetDateTime(const SYSTEMTIME& time) override;
    uint16_t GetYear() const override { return m_Time.year; }
    uint16_t GetMonth() const override { return m_Time.month; }
    uint16_t GetDayOfWeek() const override { return m_Time.dayOfWeek; }
    uint16_t GetDay() const override { return m_Time.day; }
    uint16_t GetHour() const override { return m_Time.hour; }
    uint16_t GetMinute() const override { return m_Time.minute; }
    uint16_t GetSecond() const override { return m_Time.second; }
    uint16_t GetMilliseconds() const override { return m_Time.milliseconds; }
    void Format(const std::string& format, std::string& out) const override;
    void ToString(std::string& out) const override;

protected:
    explicit CDateTime(const SYSTEMTIME& time) : m_Time(time) {}
    CDateTime(const CDateTime& other) = default;
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IDateTime*>(this));
    }

private:
    static CPELTPtr<IDateTime> Make(const SYSTEMTIME& time, bool notify);

    SYSTEMTIME m_Time;
};

} // namespace VEXA::PELT
