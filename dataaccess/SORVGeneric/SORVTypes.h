#pragma once
// The kinds the data-access layer distinguishes. Plain integer enumerations: stored data
// and callers use the numbers.

namespace VEXA::SORV {

// The kind of a container, as recognised by its marker files.
enum eCONTAINER_TYPE : int {
    eCT_NONE = 0,  // nothing recognised
    eCT_YOMBA = 1, // acquisition folder: a file "FID" lies in the folder tree
    eCT_BAF = 3,   // a folder holding "ANALYSIS.BAF"
    eCT_YEP = 4,   // a folder holding "ANALYSIS.YEP"
    eCT_LAST = 8,  // the highest value with a kind of its own; higher values count as 4
};

// The kind of a spectrum collection (spectra of one acquisition kind).
enum eSPECTRUM_COLLECTION : int {
    eSC_NONE = 0,
    eSC_TOF = 1,          // TOF mass spectra
    eSC_ZOLT_SEGMENT = 2, // Zolt fragment segments
    eSC_PSD = 3,          // PSD fragment spectra (the joined Zolt fragment spectrum)
    eSC_VREK = 4,         // Vrek (TOF/TOF) fragment spectra
    eSC_ICR = 16,
    eSC_IONTRAP = 32,
};

// The kind of intensity data of a spectrum.
enum eSPECTRUM_TYPE : int {
    eST_ONE_DIMENSIONAL = 2, // the one kind the acquisition-folder backend serves
    eST_RAW = 3,             // marks the backend's raw spectrum objects
    eST_PROCESSED = 4,       // marks the backend's processed spectrum objects
};

// The unit of an x axis.
enum eXVAL_MODE : int {
    eXV_MASS = 1,
    eXV_RAW = 2, // raw (time-of-flight) positions
};

// A family of instruments; no backend serves a collection by family.
enum eINSTRUMENT_FAMILY : int {
    eIF_UNKNOWN = 0,
};

} // namespace VEXA::SORV
