/*
 * Converts between data index, raw value and mass by guarding a strategy object, m_pImp, that
 * holds the calibration law, and adds index limits and an error state on top. Index and mass
 * conversions chain through the raw value, one by one in the scalar forms and through ViaRaw in
 * the vector forms. Guarded calls read m_calibError, and even const operations may write it, so
 * one failure can make the next call refuse. A calibrator built from a strategy number starts at
 * 100 and needs constants, a fit or an adaptation to a reference before it converts. Long arrays
 * may take block forms, which can decline.
 */
#include "toolbox/calibration/Calibrator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibratorImp.h"
#include "toolbox/calibration/Strategies.h"
#include "toolbox/numerics/Parallel.h"

namespace VEXA::QUOR {

namespace {

// The value is finite, so it still orders above ordinary errors in a comparison, where a NaN would
// compare false both ways.
constexpr double kHugePPM = 8.98846567431158e307; // 2^1023: "no ppm error computable"

// Tells which states may be replaced by a new verdict of CheckCalibData on the constants. A state
// outside these three, such as 100 or 101, survives a change of constants until something resets
// it explicitly.
bool Rechecks(CQUORError::ERRORCODES state) {
    return state == CalibStatus::OK || state == CalibStatus::IMPOSSIBLE ||
           state == CalibStatus::INVALID;
}

// The one place where exceptions stop: every operation runs its body through Contain. An
// exception gives the operation's fill value and, unless the operation only answers a
// question about the calibrator (OnException::IGNORE), the state 101.
enum class OnException { RECORD, IGNORE };

// The state comes in by reference because const operations must record failures too. The body runs
// at once and on the caller's thread, so lambdas that capture locals by reference stay valid.
template <class R, class Body>
R Contain(CQUORError::ERRORCODES& state, R onError, Body&& body,
          OnException mode = OnException::RECORD) noexcept {
    try {
        return body();
    } catch (...) {
        if (mode == OnException::RECORD)
            state = CalibStatus::EXCEPTION;
        return onError;
    }
}

// Form for operations without a result: whatever the body had changed before the exception stays
// changed, so bodies order their steps to leave a usable object behind.
template <class Body> void Contain(CQUORError::ERRORCODES& state, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        state = CalibStatus::EXCEPTION;
    }
}

// The composed vector conversions: in to raw values, raw values to out. A state other than
// 1 refuses before converting; a failing step fills out with the fill value; the result
// code becomes the state.
template <class In, class Out, class ToRaw, class FromRaw>
CQUORError::ERRORCODES ViaRaw(CQUORError::ERRORCODES& state, const std::vector<In>& in,
                              std::vector<Out>& out, Out fill, ToRaw toRaw, FromRaw fromRaw) {
    // The input is read completely into raw before out is written, and the sizes are taken before
    // out is refilled. The inner conversions check the state again themselves; the test here
    // spares the detour and picks the fill value of the final type, an index or a double.
    return Contain(state, CalibStatus::EXCEPTION, [&] {
        if (state != CalibStatus::OK) {
            out.assign(in.size(), fill);
            return state;
        }
        std::vector<double> raw;
        // The first step's code decides whether raw may be read at all: with any code but 1 its
        // content is not used, and out still gets one element for each input value.
        CQUORError::ERRORCODES code = toRaw(in, raw);
        if (code == CalibStatus::OK)
            code = fromRaw(raw, out);
        else
            out.assign(in.size(), fill);
        state = code;
        return code;
    });
}

// Block conversions run in parts of at least this many values on several cores: below
// that a part costs less than handing it to another thread.
constexpr size_t kValuesPerPart = 32768;

// Runs block(begin, end) over [0, n) in parts on several cores; true when every part
// answered true. The parts write their own elements only, so the split changes no value.
// A split that cannot be run (no thread to be had) answers false too: the caller then
// converts the usual way on its own thread.
template <class Block> bool InBlocks(size_t n, Block block) noexcept {
    // Shared by the parts as a mere stop signal. Relaxed order is enough inside the loop because
    // no part reads data that another part has written.
    std::atomic<bool> converted{true};
    try {
        ParallelFor(0, n, kValuesPerPart, [&](size_t begin, size_t end) {
            // Once one part has declined, parts that start later skip their work, since the caller
            // discards the whole output anyway.
            if (converted.load(std::memory_order_relaxed) && !block(begin, end))
                converted.store(false, std::memory_order_relaxed);
        });
    } catch (...) {
        // Some parts may already have written their elements by now, so after a false answer the
        // output is to be overwritten, not read.
        return false;
    }
    return converted.load();
}

// The repetition of the width computation at 0.95 times the mass ends here: after this
// many steps the mass has fallen below 1 % of its start and another step cannot help.
constexpr int kMaxWidthRetries = 100;

} // namespace

// ---- construction ----

CCalibrator::CCalibrator(int strategyID)
    : m_strategyID(strategyID), m_calibError(CalibStatus::NOT_CALIBRATED) {
    // A known strategy leaves the state at the 100 set above, so the new calibrator refuses
    // guarded calls until it gets constants, a fit or a reference.
    SetStrategy(strategyID);
    SetIndexLimits(-1, -1);
}

CCalibrator::CCalibrator(const CCalibrationConstants& constants)
    : m_strategyID(STRATEGY_NONE), m_calibError(CalibStatus::NOT_CALIBRATED) {
    // Starting from STRATEGY_NONE makes the class number of the constants differ from the stored
    // one, whenever it names a strategy, and that difference is what creates the strategy object.
    SetCalibConstants(constants);
    // Needed here as well, because SetCalibConstants resets the limits only when the strategy
    // changes; constants without a strategy would otherwise leave them unset.
    SetIndexLimits(-1, -1);
}

// Copies the state along with the numbers, so a copy of a refusing calibrator refuses too. The
// strategy is cloned, not shared, since each calibrator deletes its own.
CCalibrator::CCalibrator(const CCalibrator& other)
    : m_strategyID(other.m_strategyID), m_calibError(other.m_calibError),
      m_invalidIndex(other.m_invalidIndex), m_invalidValue(other.m_invalidValue) {
    // Passing the stored limits through the setter also rebuilds m_indexLimitsSet: an open side is
    // stored as INT32_MIN or INT32_MAX, and the setter reads both as open again.
    SetIndexLimits(other.m_firstIndex, other.m_lastIndex);
    // A clone that throws leaves no strategy (m_pImp stays null).
    Contain(m_calibError, [&] { m_pImp = other.m_pImp ? other.m_pImp->Clone() : nullptr; });
}

CCalibrator& CCalibrator::operator=(const CCalibrator& other) {
    // Without this test a self-assignment would delete the strategy below and then try to clone
    // the deleted object.
    if (this == &other)
        return *this;
    m_invalidIndex = other.m_invalidIndex;
    m_invalidValue = other.m_invalidValue;
    m_strategyID = other.m_strategyID;
    m_calibError = other.m_calibError;
    SetIndexLimits(other.m_firstIndex, other.m_lastIndex);
    delete m_pImp;
    // Cleared before cloning, so a clone that throws leaves no strategy and state 101 instead of a
    // dangling pointer that the destructor would delete a second time.
    m_pImp = nullptr;
    Contain(m_calibError, [&] {
        if (other.m_pImp)
            m_pImp = other.m_pImp->Clone();
    });
    return *this;
}

CCalibrator::~CCalibrator() {
    // The calibrator is the sole owner of its strategy; pointers handed out by GetStrategy are
    // clones and are not affected.
    delete m_pImp;
}

// Replaces the strategy with a default-constructed one, so constants held by the old object are
// gone. A known identifier does not touch the state; the callers decide what it should be.
void CCalibrator::SetStrategy(int strategyID) {
    CQUORError::Log(1, "CCalibrator::SetStrategy ID = %d", strategyID);
    Contain(m_calibError, [&] {
        delete m_pImp;
        // The pointer is null while the new object is built, so a constructor that throws leaves
        // the calibrator without a strategy rather than with a deleted one.
        m_pImp = nullptr;
        // Identifier 5 and any other yield no strategy, which the calibrator treats as
        // having no implementation (every guarded operation refuses with 100).
        const bool known = ForStrategy(strategyID, [&]<class Imp, class Constants>() {
            // ForStrategy calls this with the class that belongs to the identifier and answers
            // false, without calling it, for an identifier it does not know.
            m_strategyID = strategyID;
            m_pImp = new Imp();
        });
        if (known) {
        } else if (strategyID == STRATEGY_NONE) {
            m_strategyID = STRATEGY_NONE;
            m_calibError = CalibStatus::NOT_CALIBRATED;
        } else {
            // With no strategy object and state 100, the guards refuse until constants of a known
            // class arrive.
            m_calibError = CalibStatus::NOT_CALIBRATED;
            CQUORError::Log(1, "CCalibrator::CCalibrator(in ID) called with invalid ID number");
        }
    });
}

CCalibratorImp* CCalibrator::GetStrategy() const {
    return Contain<CCalibratorImp*>(m_calibError, nullptr, [&]() -> CCalibratorImp* {
        if (!CheckImp("CCalibrator::GetStrategy: requestet strategy from uninitialized "
                      "Calibrator Class"))
            return nullptr;
        // The caller receives a separate object and has to delete it. Changing it has no effect on
        // this calibrator.
        return m_pImp->Clone();
    });
}

// ---- guards ----

bool CCalibrator::CheckPresence(const char* operation) const {
    // The weakest of the three guards: it asks only for a strategy object and lets state 100 pass.
    // It serves the operations that prepare a calibrator or lead it out of state 100.
    if (m_pImp)
        return true;
    m_calibError = CalibStatus::NOT_CALIBRATED;
    CQUORError::Log(1, "%s: no calibration strategy", operation);
    return false;
}

// The middle guard: a strategy must exist and the state must not be 100, but other error states
// pass. A refusal writes 100, so a calibrator without a strategy ends up there whatever its state
// was before.
bool CCalibrator::CheckImp(const char* operation) const {
    if (m_pImp && m_calibError != CalibStatus::NOT_CALIBRATED)
        return true;
    m_calibError = CalibStatus::NOT_CALIBRATED;
    CQUORError::Log(1, "%s: calibrator not initialized", operation);
    return false;
}

// The strictest guard, for conversions that need state 1. A state such as 101 refuses without a
// log entry and stays as it is, because only CheckImp logs and writes.
bool CCalibrator::CheckState(const char* operation) const {
    return CheckImp(operation) && m_calibError == CalibStatus::OK;
}

int CCalibrator::ClipIndex(int index) const {
    if (!m_indexLimitsSet)
        return index;
    // std::clamp requires that the lower bound is not above the upper one, which max guarantees.
    // With limits 10 and 5 the upper bound becomes 10, so every index comes out as 10.
    return std::clamp(index, m_firstIndex, std::max(m_firstIndex, m_lastIndex));
}

double CCalibrator::ClipDIndex(double dIndex) const {
    if (!m_indexLimitsSet)
        return dIndex;
    const double lo = m_firstIndex, hi = std::max(m_firstIndex, m_lastIndex);
    // Both comparisons are false for NaN, so a NaN passes through unchanged instead of turning
    // into a limit.
    return dIndex < lo ? lo : (dIndex > hi ? hi : dIndex);
}

// Called after the constants in use have changed. It dereferences m_pImp without a test, so
// callers must have passed CheckImp first.
void CCalibrator::RecheckState() {
    if (Rechecks(m_calibError))
        m_calibError = m_pImp->CheckCalibData();
}

// ---- error state ----

CQUORError::ERRORCODES CCalibrator::GetCalibrationError() const {
    return Contain<CQUORError::ERRORCODES>(m_calibError, CalibStatus::EXCEPTION,
                                           [&]() -> CQUORError::ERRORCODES {
                                               // An error already recorded here wins and the
                                               // strategy is not asked, so an error stays until it
                                               // is cleared or the calibrator gets new constants or
                                               // a new fit.
                                               if (m_calibError != CalibStatus::OK)
                                                   return m_calibError;
                                               if (!CheckImp("CCalibrator::GetCalibrationError"))
                                                   return m_calibError;
                                               // In state 1 the strategy has the last word, and its
                                               // answer is stored. Vector conversions end with this
                                               // call to pick up errors the strategy noted while
                                               // converting.
                                               m_calibError = m_pImp->GetCalibrationError();
                                               return m_calibError;
                                           });
}

void CCalibrator::SetCalibrationError(CQUORError::ERRORCODES code) const {
    Contain(m_calibError, [&] {
        // The guard refuses in state 100, so this call cannot lift a calibrator out of that state.
        // The opposite works: storing 100 makes later guarded calls refuse.
        if (!CheckImp("CCalibrator::SetCalibrationError"))
            return;
        // Both copies of the state must agree; otherwise the next GetCalibrationError in state 1
        // would bring back the strategy's old value.
        m_pImp->SetCalibrationError(code);
        m_calibError = code;
    });
}

void CCalibrator::ClearCalibrationError() {
    Contain(m_calibError, [&] {
        // State 100 cannot be cleared this way, because it means that there is nothing to convert
        // with. Constants, a fit or AdaptToReference lead out of it.
        if (!CheckImp("CCalibrator::ClearCalibrationError"))
            return;
        m_calibError = CalibStatus::OK;
        m_pImp->SetCalibrationError(CalibStatus::OK);
    });
}

bool CCalibrator::GetCalibrationStatus() const {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        if (!CheckImp("CCalibrator::GetCalibrationStatus"))
            return false;
        return m_pImp->GetCalibrationStatus();
    });
}

// ---- constants ----

void CCalibrator::SetCalibConstants(const CCalibrationConstants& constants) {
    Contain(m_calibError, [&] {
        // Set before the guard below, which would otherwise refuse a calibrator in state 100 and
        // so keep it from ever receiving its first constants.
        m_calibError = CalibStatus::OK;
        int strategy = constants.GetClassID();
        // Constants of an unknown class count as having no strategy, which ends in state 100 at
        // the guard below.
        if (!IsStrategy(strategy))
            strategy = STRATEGY_NONE;
        // Constants of the same class reuse the strategy object and keep the index limits. A
        // change of class builds a new object and drops the limits.
        if (strategy != m_strategyID) {
            m_strategyID = strategy;
            m_calibError = CalibStatus::NOT_CALIBRATED;
            SetStrategy(strategy);
            SetIndexLimits(-1, -1);
            // Lets the guard judge by the object alone: if SetStrategy produced none, CheckImp
            // turns this 1 back into 100.
            m_calibError = CalibStatus::OK;
        }
        if (!CheckImp("CCalibrator::SetCalibConstants"))
            return;
        if (m_calibError == CalibStatus::OK) {
            // The constants go in first and are judged afterwards, so bad constants are stored
            // nevertheless and show only in the state.
            m_pImp->SetCalibConstants(constants);
            if (Rechecks(m_calibError))
                m_calibError = m_pImp->CheckCalibData();
        }
    });
}

CCalibrationConstants* CCalibrator::GetCalibConstants() const {
    return Contain<CCalibrationConstants*>(m_calibError, nullptr, [&]() -> CCalibrationConstants* {
        if (!CheckImp("CCalibrator::GetCalibConstants"))
            return nullptr;
        return m_pImp->GetCalibConstants();
    });
}

void CCalibrator::GetCalibConstants(CCalibrationConstants* target) const {
    Contain(m_calibError, [&] {
        // The guard runs first, so a null target still updates the state of a calibrator without a
        // strategy; nothing is written in either case.
        if (!CheckImp("CCalibrator::GetCalibConstants") || !target)
            return;
        m_pImp->GetCalibConstants(*target);
    });
}

void CCalibrator::GetSavedCalibConstants(CCalibrationConstants* target) const {
    Contain(m_calibError, [&] {
        if (!CheckImp("CCalibrator::GetSavedCalibConstants") || !target)
            return;
        m_pImp->GetSavedCalibConstants(*target);
    });
}

void CCalibrator::SaveCalibConstants() {
    Contain(m_calibError, [&] {
        if (CheckImp("CCalibrator::SaveCalibConstants"))
            m_pImp->SaveCalibConstants();
    });
}

void CCalibrator::RestoreCalibConstants() {
    Contain(m_calibError, [&] {
        if (!CheckImp("CCalibrator::RestoreCalibConstants"))
            return;
        m_pImp->RestoreCalibConstants();
        // The constants in force have changed, so a verdict on the earlier ones no longer holds. A
        // restore can therefore also bring the state back to 1.
        RecheckState();
    });
}

void CCalibrator::SwitchCalibConstants() {
    Contain(m_calibError, [&] {
        if (!CheckImp("CCalibrator::SwitchCalibConstants"))
            return;
        m_pImp->SwitchCalibConstants();
        // As after a restore, the state must describe the set that is now in force.
        RecheckState();
    });
}

void CCalibrator::SetMainCalibConstants(double c0, double c1, double c2, int calibMode) {
    Contain(m_calibError, [&] {
        if (!CheckImp("CCalibrator::SetMainCalibConstants"))
            return;
        m_pImp->SetMainCalibConstants(c0, c1, c2, calibMode);
        RecheckState();
    });
}

void CCalibrator::GetMainCalibConstants(double& c0, double& c1, double& c2, int& calibMode) const {
    Contain(m_calibError, [&] {
        if (!CheckImp("CCalibrator::GetMainCalibConstants"))
            return;
        // The strategy fills locals first, so a refusal or an exception leaves the caller's four
        // variables exactly as they were. Callers that ignore the state should therefore
        // initialize them.
        double a = 0.0, b = 0.0, c = 0.0;
        int mode = 0;
        m_pImp->GetMainCalibConstants(a, b, c, mode);
        c0 = a;
        c1 = b;
        c2 = c;
        calibMode = mode;
    });
}

void CCalibrator::SetMainCalibConstants(double c0, double c1, double c2) {
    double a, b, c;
    // Keeps the present mode while the three constants change: the mode is read and passed back
    // in. When the calibrator has no usable strategy, the read leaves -1 and the write below
    // refuses as well.
    int mode = -1;
    GetMainCalibConstants(a, b, c, mode);
    SetMainCalibConstants(c0, c1, c2, mode);
}

void CCalibrator::GetMainCalibConstants(double& c0, double& c1, double& c2) const {
    int mode;
    GetMainCalibConstants(c0, c1, c2, mode);
}

// Changes the mode alone by reading the constants and writing them back. The write rechecks the
// state, so a mode that does not suit the constants may show there at once.
void CCalibrator::SetCalibMode(int calibMode) {
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    int mode = 0;
    GetMainCalibConstants(c0, c1, c2, mode);
    SetMainCalibConstants(c0, c1, c2, calibMode);
}

// ---- fitting ----

namespace {
// The common frame of the plain fits: state 1, optional mode, guard, fit; a failed fit
// leaves the calibrator unusable (100).
template <typename Fit>
bool RunFit(CQUORError::ERRORCODES& state, bool guard, Fit fit, CCalibratorImp* imp) {
    // The guard was evaluated by the caller before this function started, so imp and fit are used
    // only when a strategy exists.
    if (!guard)
        return false;
    if (!fit()) {
        // State 100 blocks even the conversions that tolerate other errors, so no mass is computed
        // from a law whose fit failed. The next fit or SetCalibConstants lifts it.
        state = CalibStatus::NOT_CALIBRATED;
        return false;
    }
    // A successful fit still has its constants judged, so the function can return true while the
    // state reports a problem with them.
    if (Rechecks(state))
        state = imp->CheckCalibData();
    return true;
}
} // namespace

bool CCalibrator::Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        // A fit starts afresh: clearing the state lets the guard accept a calibrator in state 100,
        // such as a newly built one, and drops an old error such as 101.
        m_calibError = CalibStatus::OK;
        return RunFit(
            m_calibError, CheckImp("CCalibrator::Calibrate"),
            [&] { return m_pImp->Calibrate(raw, refMasses); }, m_pImp);
    });
}

bool CCalibrator::Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses,
                            int calibMode) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        // Must follow the reset above, because in state 100 the mode would be refused without
        // effect. It may leave another error for the old constants, which does not stop the fit
        // and is judged again after it.
        SetCalibMode(calibMode);
        return RunFit(
            m_calibError, CheckImp("CCalibrator::Calibrate"),
            [&] { return m_pImp->Calibrate(raw, refMasses); }, m_pImp);
    });
}

// Takes whole data indexes instead of raw values; the strategy does the conversion to its own
// axis, and the index limits of this class are not applied.
bool CCalibrator::Calibrate(const std::vector<int>& indices, const std::vector<double>& refMasses) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        return RunFit(
            m_calibError, CheckImp("CCalibrator::Calibrate"),
            [&] { return m_pImp->Calibrate(indices, refMasses); }, m_pImp);
    });
}

bool CCalibrator::Calibrate(const std::vector<int>& indices, const std::vector<double>& refMasses,
                            int calibMode) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        SetCalibMode(calibMode);
        return RunFit(
            m_calibError, CheckImp("CCalibrator::Calibrate"),
            [&] { return m_pImp->Calibrate(indices, refMasses); }, m_pImp);
    });
}

// Fractional indexes have a name of their own because they share the type vector of double with
// raw values, so an overload could not tell them apart.
bool CCalibrator::CalibrateDIndex(const std::vector<double>& dIndices,
                                  const std::vector<double>& refMasses) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        return RunFit(
            m_calibError, CheckImp("CCalibrator::CalibrateDIndex"),
            [&] { return m_pImp->CalibrateDIndex(dIndices, refMasses); }, m_pImp);
    });
}

bool CCalibrator::CalibrateDIndex(const std::vector<double>& dIndices,
                                  const std::vector<double>& refMasses, int calibMode) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        SetCalibMode(calibMode);
        return RunFit(
            m_calibError, CheckImp("CCalibrator::CalibrateDIndex"),
            [&] { return m_pImp->CalibrateDIndex(dIndices, refMasses); }, m_pImp);
    });
}

bool CCalibrator::Calibrate(ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                            const std::vector<double>& refMasses) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        if (!CheckImp("CCalibrator::Calibrate"))
            return false;
        // Unlike in RunFit, a fit that answers false does not set 100 here: the state stays at 1,
        // and the caller has to look at the return value.
        if (!m_pImp->Calibrate(mode, raw, refMasses))
            return false;
        RecheckState();
        return true;
    });
}

bool CCalibrator::Calibrate(ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                            const std::vector<double>& refMasses,
                            const std::vector<double>& weights) {
    return Contain<bool>(m_calibError, false, [&]() -> bool {
        m_calibError = CalibStatus::OK;
        if (!CheckImp("CCalibrator::Calibrate"))
            return false;
        // Same course as the form without weights, including the state after a fit that answers
        // false; an exception gives false and 101.
        if (!m_pImp->Calibrate(mode, raw, refMasses, weights))
            return false;
        RecheckState();
        return true;
    });
}

CQUORError::ERRORCODES CCalibrator::AdaptToReference(const CCalibrator& reference,
                                                     ENUM_ADAPT_MODE mode) {
    return Contain<CQUORError::ERRORCODES>(
        m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {
            // Only a strategy object is required, so a calibrator in state 100 can be adapted as
            // well.
            if (!CheckPresence("CCalibrator::AdaptToReference"))
                return m_calibError;
            // The returned code replaces the state in full: success ends state 100 or an old
            // error, and a failure is kept for the calls that follow.
            m_calibError = m_pImp->AdaptToReference(reference, mode);
            return m_calibError;
        });
}

CQUORError::ERRORCODES CCalibrator::FindCalibMasses(const std::vector<double>& intensities,
                                                    std::vector<double>& refMasses,
                                                    std::vector<double>& foundMasses, int parameter,
                                                    double tolerance) const {
    return Contain<CQUORError::ERRORCODES>(
        m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {
            // Emptied before the guard, so a refused call never leaves masses of an earlier search
            // in the list.
            foundMasses.clear();
            if (!CheckState("CCalibrator::FindCalibMasses"))
                return m_calibError;
            // The strategy gets this calibrator too, so it can use the guarded conversions with
            // their limits. Its code goes to the caller only; it is not stored as the state here.
            return m_pImp->FindCalibMasses(*this, intensities, refMasses, foundMasses, parameter,
                                           tolerance);
        });
}

CQUORError::ERRORCODES CCalibrator::Recalibrate(const std::vector<double>& trueMasses,
                                                const std::vector<double>& measuredMasses,
                                                int parameter) {
    return Contain<CQUORError::ERRORCODES>(
        m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {
            if (!CheckImp("CCalibrator::Recalibrate"))
                return CalibStatus::NOT_CALIBRATED;
            // Returns the existing error unchanged, since a correction built on measured masses
            // presupposes a calibrator that converts.
            if (m_calibError != CalibStatus::OK)
                return m_calibError;
            // The strategy receives the calibrator itself and may call back into it. The code it
            // returns is passed on without being stored here.
            return m_pImp->Recalibrate(*this, trueMasses, measuredMasses, parameter);
        });
}

// ---- high-precision data ----

void CCalibrator::SetWQHData(const CWQHData& data) {
    Contain(m_calibError, [&] {
        // Data may be supplied before the calibrator has constants, hence the weaker guard; the
        // state is not judged again here.
        if (CheckPresence("CCalibrator::SetWQHData"))
            m_pImp->SetWQHData(data);
    });
}

CWQHData* CCalibrator::GetWQHData() const {
    return Contain<CWQHData*>(m_calibError, nullptr, [&]() -> CWQHData* {
        if (!CheckImp("CCalibrator::GetWQHData"))
            return nullptr;
        return m_pImp->GetWQHData();
    });
}

void CCalibrator::SetWQHUse(bool use) {
    Contain(m_calibError, [&] {
        if (!CheckImp("CCalibrator::SetWQHUse"))
            return;
        // The switch can change what the strategy's check covers, so the state is taken anew right
        // after it.
        m_pImp->SetWQHUse(use);
        RecheckState();
    });
}

bool CCalibrator::GetWQHUse() const {
    // Without a strategy the answer is simply false. No guard is called, because a guard would log
    // and set state 100 for what is only a question.
    return Contain<bool>(
        m_calibError, false, [&]() -> bool { return m_pImp && m_pImp->GetWQHUse(); },
        OnException::IGNORE);
}

bool CCalibrator::WQH_IsSet() const {
    return Contain<bool>(
        m_calibError, false, [&]() -> bool { return m_pImp && m_pImp->WQH_IsSet(); },
        OnException::IGNORE);
}

// ---- index axis ----

void CCalibrator::SetIndexLimits(int first, int last) {
    // The two sides are independent, and one real limit is enough to switch clipping on. For
    // example (10, -1) clips below 10 only, while (-1, -1) switches clipping off.
    m_indexLimitsSet = false;
    if (first < 0) {
        m_firstIndex = INT32_MIN;
    } else {
        // Index 0 is a real limit; only negative numbers leave this side open.
        m_firstIndex = first;
        m_indexLimitsSet = true;
    }
    // INT32_MAX counts as open because that is how an open side is stored, which lets a copy pass
    // its stored limits back in.
    if (last < 0 || last == INT32_MAX) {
        m_lastIndex = INT32_MAX;
    } else {
        m_lastIndex = last;
        m_indexLimitsSet = true;
    }
}

void CCalibrator::SetIndexOffset(int offset) {
    Contain(m_calibError, [&] {
        // Allowed in state 100, so the offset can be set before the constants. Reading it back
        // through GetIndexOffset works only after that state has ended.
        if (CheckPresence("CCalibrator::SetIndexOffset"))
            m_pImp->SetIndexOffset(offset);
    });
}

int CCalibrator::GetIndexOffset() const {
    return Contain<int>(m_calibError, 0, [&]() -> int {
        if (!CheckImp("CCalibrator::GetIndexOffset"))
            return 0;
        return m_pImp->GetIndexOffset();
    });
}

void CCalibrator::ApplyRawBounds(double lower, double upper) {
    Contain(m_calibError, [&] {
        if (CheckImp("CCalibrator::ApplyRawBounds"))
            m_pImp->ApplyRawBounds(lower, upper);
    });
}

// ---- scalar conversions ----

int CCalibrator::RawToIndex(double raw) const {
    return Contain<int>(m_calibError, 0, [&]() -> int {
        // The scalar conversions from raw and from mass run in any state but 100, so they still
        // answer with constants the check has objected to. The vector forms are stricter and need
        // state 1.
        if (!CheckImp("CCalibrator::RawToIndex"))
            return 0;
        // The limits belong to the calibrator and the strategy knows nothing of them here, so
        // clipping follows its conversion.
        return ClipIndex(m_pImp->RawToIndex(raw));
    });
}

double CCalibrator::RawToDIndex(double raw) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        if (!CheckImp("CCalibrator::RawToDIndex"))
            return 0.0;
        return ClipDIndex(m_pImp->RawToDIndex(raw));
    });
}

double CCalibrator::RawToMass(double raw) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        if (!CheckImp("CCalibrator::RawToMass"))
            return 0.0;
        return m_pImp->RawToMass(raw);
    });
}

double CCalibrator::MassToRaw(double mass) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        if (!CheckImp("CCalibrator::MassToRaw"))
            return 0.0;
        return m_pImp->MassToRaw(mass);
    });
}

double CCalibrator::IndexToRaw(int index) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        // Stricter than RawToIndex: any state but 1 refuses and yields m_invalidValue, while an
        // exception yields 0.0.
        if (!CheckState("CCalibrator::IndexToRaw"))
            return m_invalidValue;
        return m_pImp->IndexToRaw(index);
    });
}

double CCalibrator::DIndexToRaw(double dIndex) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        if (!CheckState("CCalibrator::DIndexToRaw"))
            return m_invalidValue;
        return m_pImp->DIndexToRaw(dIndex);
    });
}

namespace {
// The apparent and precise conversions: state guard, then the state follows the strategy.
template <typename Convert>
double GuardedMassConversion(bool guard, double fill, CQUORError::ERRORCODES& state,
                             CCalibratorImp* imp, Convert convert) {
    // Tested before imp is used, since imp is null for a calibrator without a strategy.
    if (!guard)
        return fill;
    // The conversion must run before the state is read, because the strategy may note an error
    // while converting. The result is returned even then, so the caller has to check the state.
    const double result = convert();
    state = imp->GetCalibrationError();
    return result;
}
} // namespace

double CCalibrator::AppMassToMass(double appMass) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        // CheckState runs while the arguments are evaluated, so a missing strategy is recorded
        // before the helper starts, and the lambda touches m_pImp only after the guard has passed.
        return GuardedMassConversion(CheckState("CCalibrator::AppMassToMass"), m_invalidValue,
                                     m_calibError, m_pImp,
                                     [&] { return m_pImp->AppMassToMass(appMass); });
    });
}

double CCalibrator::MassToAppMass(double mass) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        return GuardedMassConversion(CheckState("CCalibrator::MassToAppMass"), m_invalidValue,
                                     m_calibError, m_pImp,
                                     [&] { return m_pImp->MassToAppMass(mass); });
    });
}

double CCalibrator::PreciseMassToMass(double preciseMass) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        return GuardedMassConversion(CheckState("CCalibrator::PreciseMassToMass"), m_invalidValue,
                                     m_calibError, m_pImp,
                                     [&] { return m_pImp->PreciseMassToMass(preciseMass); });
    });
}

double CCalibrator::MassToPreciseMass(double mass) const {
    return Contain<double>(m_calibError, 0.0, [&]() -> double {
        return GuardedMassConversion(CheckState("CCalibrator::MassToPreciseMass"), m_invalidValue,
                                     m_calibError, m_pImp,
                                     [&] { return m_pImp->MassToPreciseMass(mass); });
    });
}

double CCalibrator::CalcErrorInPPM(double raw, double refMass) const {
    return Contain<double>(m_calibError, kHugePPM, [&]() -> double {
        // A refusal answers with the huge error rather than m_invalidValue or 0.0, since 0.0 would
        // read as a perfect match.
        if (!CheckState("CCalibrator::CalcErrorInPPM"))
            return kHugePPM;
        return m_pImp->CalcErrorInPPM(raw, refMass);
    });
}

double CCalibrator::CalcErrorInPPM(int index, double refMass) const {
    return Contain<double>(m_calibError, kHugePPM, [&]() -> double {
        if (!CheckState("CCalibrator::CalcErrorInPPM"))
            return kHugePPM;
        return m_pImp->CalcErrorInPPM(index, refMass);
    });
}

double CCalibrator::CalcStdDevInPPM(const std::vector<double>& raw,
                                    const std::vector<double>& refMasses) const {
    return Contain<double>(
        m_calibError, 0.0,
        [&]() -> double {
            // Does the test of CheckImp by hand to keep its side effects out: no log entry and no
            // change of state. A result of 0.0 can therefore also mean that nothing could be
            // computed.
            if (!m_pImp || m_calibError == CalibStatus::NOT_CALIBRATED)
                return 0.0;
            return m_pImp->CalcStdDevInPPM(raw, refMasses);
        },
        OnException::IGNORE);
}

double CCalibrator::CalcStdDev(const std::vector<double>& raw,
                               const std::vector<double>& refMasses) const {
    return Contain<double>(
        m_calibError, 0.0,
        [&]() -> double {
            if (!m_pImp || m_calibError == CalibStatus::NOT_CALIBRATED)
                return 0.0;
            return m_pImp->CalcStdDev(raw, refMasses);
        },
        OnException::IGNORE);
}

double CCalibrator::IndexToMass(int index) const {
    // The index is not clipped on this way; the limits act only where an index is the result.
    return RawToMass(IndexToRaw(index));
}

double CCalibrator::DIndexToMass(double dIndex) const {
    return RawToMass(DIndexToRaw(dIndex));
}

double CCalibrator::MassToDIndex(double mass) const {
    // The result is clipped to the index limits, so masses beyond the range all map to the first
    // or last index and differences between them become 0.
    return RawToDIndex(MassToRaw(mass));
}

int CCalibrator::MassToIndex(double mass) const {
    return RawToIndex(MassToRaw(mass));
}

// ---- vector conversions ----

CQUORError::ERRORCODES CCalibrator::RawToIndex(const std::vector<double>& raw,
                                               std::vector<int>& indices) const {
    return Contain<double>(m_calibError, CalibStatus::EXCEPTION, [&]() -> double {
        if (!CheckState("CCalibrator::RawToIndex")) {
            // A refused call still gives one element per input value, so callers that walk both
            // lists side by side stay in step.
            indices.assign(raw.size(), m_invalidIndex);
            return m_calibError;
        }
        indices.resize(raw.size());
        // Converts value by value through the strategy's scalar form, so each index passes the
        // same clipping as in the scalar call.
        for (size_t i = 0; i < raw.size(); ++i)
            indices[i] = ClipIndex(m_pImp->RawToIndex(raw[i]));
        return GetCalibrationError();
    });
}

CQUORError::ERRORCODES CCalibrator::RawToDIndex(const std::vector<double>& raw,
                                                std::vector<double>& dIndices) const {
    return Contain<CQUORError::ERRORCODES>(m_calibError, CalibStatus::EXCEPTION,
                                           [&]() -> CQUORError::ERRORCODES {
                                               if (!CheckState("CCalibrator::RawToDIndex")) {
                                                   dIndices.assign(raw.size(), m_invalidValue);
                                                   return m_calibError;
                                               }
                                               m_pImp->RawToDIndex(raw, dIndices);
                                               // The strategy fills the whole list unclipped; the
                                               // calibrator's limits are applied afterwards in
                                               // place.
                                               for (double& d : dIndices)
                                                   d = ClipDIndex(d);
                                               return GetCalibrationError();
                                           });
}

// Builds the plain vector conversions. The strategy's code is returned but not stored in
// m_calibError; the composed forms store it through ViaRaw. A refusal fills out with one
// m_invalidValue per input value.
#define QUOR_FORWARD_VECTOR(NAME, IN_T)                                                            \
    CQUORError::ERRORCODES CCalibrator::NAME(const std::vector<IN_T>& in,                          \
                                             std::vector<double>& out) const {                     \
        return Contain<CQUORError::ERRORCODES>(m_calibError, CalibStatus::EXCEPTION,               \
                                               [&]() -> CQUORError::ERRORCODES {                   \
                                                   if (!CheckState("CCalibrator::" #NAME)) {       \
                                                       out.assign(in.size(), m_invalidValue);      \
                                                       return m_calibError;                        \
                                                   }                                               \
                                                   return m_pImp->NAME(in, out);                   \
                                               });                                                 \
    }

// The second argument is the element type of the input; the output is double in all four. None of
// them clips, as no index comes out.
QUOR_FORWARD_VECTOR(RawToMass, double)
QUOR_FORWARD_VECTOR(MassToRaw, double)
QUOR_FORWARD_VECTOR(DIndexToRaw, double)
QUOR_FORWARD_VECTOR(IndexToRaw, int)
#undef QUOR_FORWARD_VECTOR

CQUORError::ERRORCODES CCalibrator::MassToIndex(const std::vector<double>& masses,
                                                std::vector<int>& indices) const {
    // The lambdas are needed because MassToRaw and RawToIndex are overloaded, so their names alone
    // could not be passed as template arguments. Clipping happens in the second step.
    return ViaRaw(
        m_calibError, masses, indices, m_invalidIndex,
        [&](const std::vector<double>& in, std::vector<double>& raw) { return MassToRaw(in, raw); },
        [&](const std::vector<double>& raw, std::vector<int>& out) {
            return RawToIndex(raw, out);
        });
}

CQUORError::ERRORCODES CCalibrator::MassToDIndex(const std::vector<double>& masses,
                                                 std::vector<double>& dIndices) const {
    return ViaRaw(
        m_calibError, masses, dIndices, m_invalidValue,
        [&](const std::vector<double>& in, std::vector<double>& raw) { return MassToRaw(in, raw); },
        [&](const std::vector<double>& raw, std::vector<double>& out) {
            return RawToDIndex(raw, out);
        });
}

CQUORError::ERRORCODES CCalibrator::IndexToMass(const std::vector<int>& indices,
                                                std::vector<double>& masses) const {
    // Input and fill types differ here: the indexes are int, while raw values, masses and the fill
    // value are double.
    return ViaRaw(
        m_calibError, indices, masses, m_invalidValue,
        [&](const std::vector<int>& in, std::vector<double>& raw) { return IndexToRaw(in, raw); },
        [&](const std::vector<double>& raw, std::vector<double>& out) {
            return RawToMass(raw, out);
        });
}

CQUORError::ERRORCODES CCalibrator::DIndexToMass(const std::vector<double>& dIndices,
                                                 std::vector<double>& masses) const {
    return ViaRaw(
        m_calibError, dIndices, masses, m_invalidValue,
        [&](const std::vector<double>& in, std::vector<double>& raw) {
            return DIndexToRaw(in, raw);
        },
        [&](const std::vector<double>& raw, std::vector<double>& out) {
            return RawToMass(raw, out);
        });
}

CQUORError::ERRORCODES CCalibrator::IndexToMass(int first, int last,
                                                std::vector<double>& masses) const {
    return Contain<CQUORError::ERRORCODES>(
        m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {
            // 64-bit bounds keep the difference and the count from overflowing int. The order of
            // the arguments does not matter: (5, 3) and (3, 5) both give three masses, for indexes
            // 3, 4 and 5.
            const int64_t lo = std::min(first, last), hi = std::max(first, last);
            const size_t count = static_cast<size_t>(hi - lo + 1);
            if (m_calibError != CalibStatus::OK) {
                masses.assign(count, m_invalidValue);
                return m_calibError;
            }
            // The strategy's block form gives the doubles of the index, raw and mass
            // vectors without them; where it declines, the vectors run as ever.
            masses.resize(count);
            // Each part computes its own start, so with lo = 100 a part beginning at 32768 starts
            // at index 32868. The parts call the strategy directly, because the calibrator's own
            // operations write m_calibError and must not run on several threads at once.
            if (m_pImp && InBlocks(count, [&](size_t begin, size_t end) {
                    return m_pImp->IndexRangeToMass(
                        static_cast<int>(lo + static_cast<int64_t>(begin)), end - begin,
                        masses.data() + begin);
                }))
                return CalibStatus::OK;
            // Reached without a strategy or after a declined block. The call below refills masses
            // completely, so values left by finished parts do not remain, and its guards set the
            // state.
            std::vector<int> indices(count);
            for (size_t i = 0; i < count; ++i)
                indices[i] = static_cast<int>(lo + static_cast<int64_t>(i));
            return IndexToMass(indices, masses);
        });
}

// Converts n masses from this calibrator's law to that of the other one without logging or storing
// a state in either. After false, out may hold raw values or a mixture, so the caller has to
// convert all of them again.
bool CCalibrator::ConvertMassesTo(const CCalibrator& to, const double* in, double* out,
                                  size_t n) const {
    // What the single conversions' guards let through (CheckImp), without recording.
    const auto converts = [](const CCalibrator& c) {
        return c.m_pImp && c.m_calibError != CalibStatus::NOT_CALIBRATED;
    };
    if (!converts(*this) || !converts(to))
        return false;
    return InBlocks(n, [&](size_t begin, size_t end) {
        // The part of out serves as the buffer for its raw values and is then converted in place,
        // which saves a temporary array. The second step runs only if the first one accepted the
        // block.
        return m_pImp->MassToRawBlock(in + begin, out + begin, end - begin) &&
               to.m_pImp->RawToMassBlock(out + begin, out + begin, end - begin);
    });
}

bool CCalibrator::HasSameBlockLaw(const CCalibrator& other) const {
    // Compares the strategies only; error states and index limits play no part. Two calibrators
    // without a strategy do not count as equal.
    return m_pImp && other.m_pImp && m_pImp->SameBlockLaw(*other.m_pImp);
}

// Builds two forms of each mass correction, one into a second vector and one in place. Unlike the
// plain forwards, both store the strategy's code as the state, so a failed batch makes the next
// call refuse. A refusal overwrites the in-place vector with m_invalidValue, so the input is lost.
#define QUOR_MASS_VECTOR(NAME)                                                                     \
    CQUORError::ERRORCODES CCalibrator::NAME(const std::vector<double>& in,                        \
                                             std::vector<double>& out) const {                     \
        return Contain<CQUORError::ERRORCODES>(m_calibError, CalibStatus::EXCEPTION,               \
                                               [&]() -> CQUORError::ERRORCODES {                   \
                                                   if (!CheckState("CCalibrator::" #NAME)) {       \
                                                       out.assign(in.size(), m_invalidValue);      \
                                                       return m_calibError;                        \
                                                   }                                               \
                                                   m_calibError = m_pImp->NAME(in, out);           \
                                                   return m_calibError;                            \
                                               });                                                 \
    }                                                                                              \
    CQUORError::ERRORCODES CCalibrator::NAME(std::vector<double>& inOut) const {                   \
        return Contain<CQUORError::ERRORCODES>(                                                    \
            m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {                \
                if (!CheckState("CCalibrator::" #NAME)) {                                          \
                    std::fill(inOut.begin(), inOut.end(), m_invalidValue);                         \
                    return m_calibError;                                                           \
                }                                                                                  \
                m_calibError = m_pImp->NAME(inOut);                                                \
                return m_calibError;                                                               \
            });                                                                                    \
    }

// Each use defines both overloads, and the same name must exist in the strategy for one and for
// two arguments.
QUOR_MASS_VECTOR(AppMassToMass)
QUOR_MASS_VECTOR(MassToAppMass)
QUOR_MASS_VECTOR(PreciseMassToMass)
QUOR_MASS_VECTOR(MassToPreciseMass)
#undef QUOR_MASS_VECTOR

CQUORError::ERRORCODES CCalibrator::CalcErrorInPPM(const std::vector<double>& raw,
                                                   const std::vector<double>& refMasses,
                                                   std::vector<double>& ppm) const {
    return Contain<CQUORError::ERRORCODES>(m_calibError, CalibStatus::EXCEPTION,
                                           [&]() -> CQUORError::ERRORCODES {
                                               if (!CheckState("CCalibrator::CalcErrorInPPM")) {
                                                   // The list is sized by the reference masses, not by
                                                   // the raw values, and filled with m_invalidValue,
                                                   // whereas the single-value form answers a refusal
                                                   // with the huge error.
                                                   ppm.assign(refMasses.size(), m_invalidValue);
                                                   return m_calibError;
                                               }
                                               m_pImp->CalcErrorInPPM(raw, refMasses, ppm);
                                               return m_calibError;
                                           });
}

CQUORError::ERRORCODES CCalibrator::CalcErrorInPPM(const std::vector<int>& indices,
                                                   const std::vector<double>& refMasses,
                                                   std::vector<double>& ppm) const {
    return Contain<CQUORError::ERRORCODES>(m_calibError, CalibStatus::EXCEPTION,
                                           [&]() -> CQUORError::ERRORCODES {
                                               if (!CheckState("CCalibrator::CalcErrorInPPM")) {
                                                   ppm.assign(refMasses.size(), m_invalidValue);
                                                   return m_calibError;
                                               }
                                               // The strategy converts the indexes itself. The
                                               // returned state is the calibrator's own, so an
                                               // error noted only inside the strategy shows with
                                               // the next GetCalibrationError.
                                               m_pImp->CalcErrorInPPM(indices, refMasses, ppm);
                                               return m_calibError;
                                           });
}

// ---- widths ----

CQUORError::ERRORCODES CCalibrator::IndexWidthToMass(double mass, double indexWidth,
                                                     double& massWidth) const {
    return Contain<CQUORError::ERRORCODES>(
        m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {
            // Tested first, because the scalar conversions below would go on in some error states
            // and give a width without meaning.
            if (m_calibError != CalibStatus::OK) {
                massWidth = m_invalidValue;
                return m_calibError;
            }
            // The centre is clipped to the index limits, but the two edges derived from it are
            // not.
            const double d = MassToDIndex(mass);
            double lo = d - indexWidth / 2.0, hi = d + indexWidth / 2.0;
            // A window that would start below index 0 is shifted up as a whole, so it keeps its
            // width: centre 2 and width 6 give -1 to 5, which becomes 0 to 6.
            if (lo < 0.0) {
                hi -= lo;
                lo = 0.0;
            }
            // The mass may rise or fall with the index, so only the size of the difference counts.
            massWidth = std::fabs(DIndexToMass(hi) - DIndexToMass(lo));
            return GetCalibrationError();
        });
}

// Measures how many data points a mass window spans at one place on the axis. Since MassToDIndex
// clips, a window partly outside the limits would come out too narrow, so it is first moved inside
// the range.
double CCalibrator::MassWidthToIndexOnce(double mass, double width) const {
    const double half = width * 0.5;
    double lo = mass - half, hi = mass + half;
    double x = 0.0;
    if (m_indexLimitsSet) {
        double a = IndexToMass(m_firstIndex), b = IndexToMass(m_lastIndex);
        // On an axis where the mass falls as the index rises, the first index has the larger mass;
        // the comparisons below need a as the smaller one.
        if (a > b)
            std::swap(a, b);
        // The window lies inside the range and is measured where it is. With a = 100 and b = 200,
        // mass 150 and width 10 it runs from 145 to 155.
        if (lo >= a && hi <= b) {
            x = std::fabs(MassToDIndex(hi) - MassToDIndex(lo));
        } else if (a + width > b) {
            // The window is wider than the whole limited range. A range of one mass has
            // no scale to go by; the width then counts as one point (below).
            const double span = std::fabs(b - a);
            // Scales by the average number of points per mass unit. With indexes 0 to 1001, masses
            // 100 to 200 and width 150 this gives 150 * 1000 / 100 = 1500, more than the range
            // holds. Converting m_lastIndex first keeps the subtraction in double.
            x = span > 0.0 ? width * (static_cast<double>(m_lastIndex) - m_firstIndex - 1.0) / span
                           : 0.0;
        } else if (lo < a) {
            // The window sticks out below and is laid against the lower end: with a = 100 and b =
            // 200, mass 102 and width 10 it is measured from 100 to 110.
            x = std::fabs(MassToDIndex(a + width) - MassToDIndex(a));
        } else {
            // The window sticks out above and is laid against the upper end: with the same range,
            // mass 198 and width 10 it is measured from 190 to 200.
            x = std::fabs(MassToDIndex(b) - MassToDIndex(b - width));
        }
        // With limits set the result is never exactly 0, so a caller may divide by it, and the
        // repetition in MassWidthToIndex does not start.
        if (x == 0.0)
            x = 1.0;
        return x;
    }
    // Without limits only the mass of index 0 bounds the axis from below.
    const double z = IndexToMass(0);
    // A window that reaches down to that mass is centred on it instead: with z = 50, mass 51 and
    // width 4, the edges 49 and 53 become 48 and 52.
    if (lo <= z) {
        lo = z - half;
        hi = z + half;
    }
    return std::fabs(MassToDIndex(hi) - MassToDIndex(lo));
}

CQUORError::ERRORCODES CCalibrator::MassWidthToIndex(double mass, double massWidth,
                                                     double& indexWidth) const {
    return Contain<CQUORError::ERRORCODES>(
        m_calibError, CalibStatus::EXCEPTION, [&]() -> CQUORError::ERRORCODES {
            // Measured before any look at the state, so in an error state indexWidth holds
            // whatever the scalar conversions gave. The returned code tells whether it may be
            // used.
            indexWidth = MassWidthToIndexOnce(mass, massWidth);
            // A width that comes out as exactly 0 is measured again a little lower on the
            // mass axis. That can only help while the calibrator converts (state 1) and the
            // mass width itself is not 0, and only for a bounded number of steps.
            for (int retry = 0; indexWidth == 0.0 && retry < kMaxWidthRetries; ++retry) {
                // The state is read anew in each round because the measurement itself may have
                // changed it. An infinite or NaN mass would not change when scaled, so repeating
                // would only repeat the result.
                if (m_calibError != CalibStatus::OK || massWidth == 0.0 || !std::isfinite(mass))
                    break;
                // Changes the local copy only. A mass of 1000 is tried again at 950, then at
                // 902.5, and after 100 steps at about 6.
                mass *= 0.95;
                indexWidth = MassWidthToIndexOnce(mass, massWidth);
            }
            // The width can still be 0 here when the repetition ended without success; that alone
            // is not reported as an error.
            return GetCalibrationError();
        });
}

} // namespace VEXA::QUOR
