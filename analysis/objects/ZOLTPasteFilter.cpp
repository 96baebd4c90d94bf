#include "analysis/objects/ZOLTPasteFilter.h"

#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/SpectrumKinds.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <algorithm>
#include <utility>

namespace VEXA::PELT {

namespace {

[[noreturn]] void MissingObject() {
    PELTError<kMissingObject>::Args<0>::Error();
}

// The mass at the window start; a window start outside the masses is refused rather
// than read.
double StartMass(const CPELTPtr<ISpectrum>& spectrum) {
    const CPELTPtr<IData2D>& data = spectrum ? spectrum->GetData() : CPELTPtr<IData2D>();
    if (!data || !data->GetXData() || !data->GetYData())
        MissingObject();
    const std::vector<double>& x = ReadValues(data->GetXData());
    const int start = data->GetStartIndex();
    if (start < 0 || static_cast<size_t>(start) >= x.size())
        PELTError<kIndexOutOfRange>::Args<0>::Error();
    return x[static_cast<size_t>(start)];
}

// A segment under its segment law whose window cannot be computed (a zero or missing
// voltage or parent mass) would join all its data as if it were its window: refused,
// naming the segment and the record.
void RefuseWindowless(const CPELTPtr<ISpectrum>& spectrum, uint32_t position) {
    const auto* segment = dynamic_cast<const CZOLTSegmentSpectrum*>(spectrum.Get());
    if (!segment || !segment->HasSegmentCalibration() || segment->HasSegmentWindow())
        return;
    std::string name, value;
    if (!spectrum->GetMetaData() || !spectrum->GetMetaData()->GetName(name) || name.empty())
        name = std::to_string(position + 1);
    const std::string record = segment->WindowlessRecord(value);
    PELTError<kNoSegmentWindow>::Args<3>::Error(name, record, value);
}

} // namespace

CPELTPtr<IFilter> CZOLTPasteFilter::Create(const CPELTPtr<ISpectrumFactory>& factory) {
    return CPELTPtr<IFilter>(static_cast<IFilter*>(new CZOLTPasteFilter(factory)));
}

CPELTPtr<IObject> CZOLTPasteFilter::Clone() const {
    return CPELTPtr<IObject>(Create(m_pFactory.Clone()));
}

bool CZOLTPasteFilter::SortSpectraByMass(const CPELTPtr<ISpectrum>& a,
                                         const CPELTPtr<ISpectrum>& b) {
    return StartMass(a) < StartMass(b);
}

CPELTPtr<IObject> CZOLTPasteFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ISpectrumCollection> collection(input);
    if (!collection || !m_pFactory)
        MissingObject();

    for (uint32_t i = 0; i < collection->GetSize(); ++i)
        RefuseWindowless(collection->GetItem(i), i);

    // Mass order; of two segments starting at the same mass the earlier one wins.
    std::vector<std::pair<double, CPELTPtr<ISpectrum>>> ordered;
    for (uint32_t i = 0; i < collection->GetSize(); ++i) {
        const CPELTPtr<ISpectrum>& spectrum = collection->GetItem(i);
        const double mass = StartMass(spectrum);
        auto at = std::lower_bound(ordered.begin(), ordered.end(), mass,
                                   [](const auto& entry, double m) { return entry.first < m; });
        if (at != ordered.end() && !(mass < at->first))
            continue;
        ordered.insert(at, {mass, spectrum});
    }
    if (ordered.empty())
        return nullptr;

    size_t total = 0;
    for (const auto& entry : ordered) {
        const CPELTPtr<IData2D>& data = entry.second->GetData();
        const int start = data->GetStartIndex(), end = data->GetEndIndex();
        if (start > end)
            continue;
        if (static_cast<size_t>(end) >= data->GetXData()->GetSize() ||
            static_cast<size_t>(end) >= data->GetYData()->GetSize())
            PELTError<kIndexOutOfRange>::Args<0>::Error();
        total += static_cast<size_t>(end - start) + 1;
    }
    std::vector<double> pastedX, pastedY;
    pastedX.reserve(total);
    pastedY.reserve(total);
    double perUnitSum = 0.0;
    for (const auto& [mass, spectrum] : ordered) {
        const CPELTPtr<IData2D>& data = spectrum->GetData();
        const std::vector<double>& x = ReadValues(data->GetXData());
        const std::vector<double>& y = ReadValues(data->GetYData());
        const int start = data->GetStartIndex();
        const int end = data->GetEndIndex();
        if (start <= end) {
            pastedX.insert(pastedX.end(), x.begin() + start, x.begin() + end + 1);
            pastedY.insert(pastedY.end(), y.begin() + start, y.begin() + end + 1);
        }
        perUnitSum += data->GetXData()->GetAveragePointsPerUnit();
    }
    const double meanPointsPerUnit = perUnitSum / static_cast<double>(ordered.size());
    if (pastedX.empty())
        MissingObject();
    // Without a span there is no step for the new axis (the slope would be 1/0).
    if (!(meanPointsPerUnit > 0.0))
        PELTError<kNoMassSpanToPaste>::Args<0>::Error();

    const double first = pastedX.front();
    const double last = pastedX.back();
    const double lastY = pastedY.back();
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = first >= 0.0 ? first : 0.0;
    constants.c1 = 1.0 / meanPointsPerUnit;
    CPELTPtr<ICalibration> calibration = CCalibration::Create(constants);
    const int n = std::max(calibration->RawToIndex(calibration->MassToRaw(last)), 0);

    // The masses of the points 0 .. n under that calibration, c0 + c1 * k: written out
    // here rather than converted point by point through the calibrator (the fresh
    // linear calibrator has no index offset and no high-precision correction).
    std::vector<double> axis(static_cast<size_t>(n) + 1);
    for (size_t k = 0; k < axis.size(); ++k)
        axis[k] = constants.c1 * static_cast<double>(k) + constants.c0;
    std::vector<double> newY(static_cast<size_t>(n) + 1, 0.0);
    newY[static_cast<size_t>(n)] = lastY;
    const size_t count = pastedX.size();
    size_t i = 0;
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        const double t = axis[k];
        while (i < count && !(pastedX[i] > t))
            ++i;
        if (i > 0 && i < count)
            newY[k] = pastedY[i - 1] + (pastedY[i] - pastedY[i - 1]) /
                                           (pastedX[i] - pastedX[i - 1]) * (t - pastedX[i - 1]);
    }

    CPELTPtr<ISpectrum> pasted = m_pFactory->CreateSpectrum(eZoltSpectrum);
    if (!pasted || !pasted->GetData())
        MissingObject();
    const CPELTPtr<IData2D>& data = pasted->GetData();
    // The arrays the new spectrum was made with keep their units; setting them again
    // makes the window the whole axis.
    CPELTPtr<IData1D> x = data->GetXData() ? data->GetXData() : CData1D::Create();
    CPELTPtr<IData1D> y = data->GetYData() ? data->GetYData() : CData1D::Create();
    x->Vector().swap(axis);
    data->SetXData(x);
    y->Vector().swap(newY);
    data->SetYData(y);
    if (CPELTPtr<ICalibrationObject> calibrated(pasted); calibrated)
        calibrated->SetCalibration(calibration);
    data->RecalculateMinMax();

    const CPELTPtr<ISpectrum>& firstSegment = collection->GetItem(0);
    if (const CPELTPtr<IVarTab>& varTab = pasted->GetVarTab(); varTab) {
        if (firstSegment->GetVarTab())
            varTab->UpdateVarTab(CPELTPtr<IObject>(firstSegment->GetVarTab()));
        varTab->SetNoOfRawDataPoints(static_cast<unsigned long>(n) + 1);
        varTab->SetNoOfProcessedDataPoints(static_cast<unsigned long>(n) + 1);
        varTab->UpdateVarTab(CPELTPtr<IObject>(calibration));
    }
    if (firstSegment->GetMetaData()) {
        CPELTPtr<ISpectrumMetaData> metaData = firstSegment->GetMetaData().Clone();
        metaData->SetName("zolt");
        metaData->SetFilePath("");
        metaData->SetOperations("");
        pasted->SetMetaData(metaData);
    }
    return CPELTPtr<IObject>(pasted);
}

} // namespace VEXA::PELT
