#pragma once
// The vocabulary of the raw-data analysis folder: file and folder names (upper case;
// every lookup of a file or folder ignores case, and the writer creates them in lower
// case), the keys of the acquisition and processing parameter files (compared byte for
// byte, case included) and their value words.
// Keys and names compare byte for byte; the members are immutable and defined before any
// code that includes this header runs.

#include <string>

namespace VEXA::SORV {

class YombaConstants {
public:
    YombaConstants() = delete;

    // Files and folders of the raw-data folder
    // raw intensity file of an experiment
    inline static const std::string s_sFID = "FID";
    // acquisition parameter file (the stored copy)
    inline static const std::string s_sACQU = "ACQUS";
    // one-line file naming the spectrum type
    inline static const std::string s_sTYPE = "SPTYPE";
    // processed intensity file
    inline static const std::string s_s1R = "1R";
    // processing parameter file (the stored copy)
    inline static const std::string s_sPROC = "PROCS";
    // XML peak list of a processed-data folder
    inline static const std::string s_sPLXML = "PEAKLIST.XML";
    // folder of processed data of an experiment
    inline static const std::string s_sPDATA = "PDATA";
    // name of the first experiment folder and of the first processed-data folder
    inline static const std::string s_s1 = "1";

    // Spectrum kinds and types
    // spectrum-type word
    inline static const std::string s_sTOF = "TOF";
    // spectrum-type word
    inline static const std::string s_sZOLT = "ZOLT";
    // spectrum-type word; also the kind of a fragment calibration
    inline static const std::string s_sPSD = "PSD";
    // spectrum-type word
    inline static const std::string s_sICR = "ICR";
    // processing type of older folders
    inline static const std::string s_sProcessingType_old = "DTATYPE";
    // spectrum type
    inline static const std::string s_sSpectrumType = "SPType";
    // application type
    inline static const std::string s_sAppType = "AppTyp";
    // data type
    inline static const std::string s_sDataType = "DataTyp";
    // flag: Zolt fragment acquisition
    inline static const std::string s_sZOLTON = "ZOLTON";
    // flag: collision-induced dissociation
    inline static const std::string s_sCidOn = "CIDOn";

    // Intensity data
    // byte order of the raw intensity file
    inline static const std::string s_sByteOrderAcqu = "BYTORDA";
    // byte order of the processed intensity file
    inline static const std::string s_sByteOrderProc = "BYTORDP";
    // number of raw data points
    inline static const std::string s_sNoPtAcqu = "TD";
    // number of processed data points
    inline static const std::string s_sNoPtProc = "SI";
    // scale exponent of the raw intensities
    inline static const std::string s_sScaleFID = "NC";
    // scale exponent of the processed intensities
    inline static const std::string s_sScale1R = "NC_proc";

    // Acquisition and identity
    // version of the acquisition format
    inline static const std::string s_sYOMBAFormatVersion = "Acquver";
    // acquisition date and time of the spectrum
    inline static const std::string s_sAcquisitionDate = "AQ_DATE";
    // acquisition operation mode
    inline static const std::string s_sAcquisitionOpMode = "AQOP_m";
    // acquisition mode
    inline static const std::string s_sAcquisitionMode = "AQ_mod";
    // name of the acquisition method
    inline static const std::string s_sAcquisitionMethod = "ACQMETH";
    // number of summed shots (count of averaged spectra)
    inline static const std::string s_sNoShots = "NoSHOTS";
    // flag: the spectrum is a flat line
    inline static const std::string s_sSpectrumIsFlatline = "Flatlin";
    // spectrum identifier
    inline static const std::string s_sSpectrumID = "ID";
    // identifier of the referenced spectrum
    inline static const std::string s_sSpectrumRefId = "IDRef";
    // run definition identifier
    inline static const std::string s_sRunId = "RunGUID";

    // Calibration
    // date of the calibration
    inline static const std::string s_sCalibDate = "CLDATE";
    // time delay of the TOF calibration
    inline static const std::string s_sCalibDelay = "DELAY";
    // time base (time per data point) of the TOF calibration
    inline static const std::string s_sCalibTimeBase = "DW";
    // first calibration constant; start of a linear axis
    inline static const std::string s_sCalibML1 = "ML1";
    // second calibration constant; end of a linear axis
    inline static const std::string s_sCalibML2 = "ML2";
    // third calibration constant
    inline static const std::string s_sCalibML3 = "ML3";
    // first raw calibration constant
    inline static const std::string s_sCalibML1_RAW = "ML1_raw";
    // second raw calibration constant
    inline static const std::string s_sCalibML2_RAW = "ML2_raw";
    // third raw calibration constant
    inline static const std::string s_sCalibML3_RAW = "ML3_raw";
    // number of calibrant peaks of the calibration
    inline static const std::string s_sNoOfCalibrants = "CLPTS";
    // calibration method
    inline static const std::string s_sCalMethod = "Calmet";
    // reference mass list of the calibration
    inline static const std::string s_sCalRefList = "REFLIST";
    // name of the calibration reference spectrum
    inline static const std::string s_sCalSpecName = "CLREFNM";
    // ICR calibration: mode
    inline static const std::string s_sMode = "MODE";
    // ICR calibration: parameter DM
    inline static const std::string s_sDM = "DM";
    // ICR calibration: tilt
    inline static const std::string s_sTilt = "TILT";
    // ICR calibration: lowest frequency
    inline static const std::string s_sFreqLow = "FR_low";
    // ICR calibration: frequency (sweep) width
    inline static const std::string s_sFreqWidth = "SW_h";
    // calibrator in its text form
    inline static const std::string s_sQUORCal = "QUORCal";
    // high-precision calibration: upper mass bound
    inline static const std::string s_sWqhMaxMass = "WQHlBHi";
    // high-precision calibration: lower mass bound
    inline static const std::string s_sWqhMinMass = "WQHlBLo";
    // high-precision calibration: global constant c0
    inline static const std::string s_sWqhGlobalC0 = "Wqhgc0";
    // high-precision calibration: global constant c2
    inline static const std::string s_sWqhGlobalC2 = "Wqhgc2";
    // high-precision calibration: order
    inline static const std::string s_sWqhOrder = "WQHlOrd";
    // high-precision calibration: use flag
    inline static const std::string s_sWqhUse = "WQHlUse";
    // high-precision calibration: coefficient list
    inline static const std::string s_sWqhCoeff = "WQHal";
    // high-precision calibration; not interpreted by the system
    inline static const std::string s_sWqhStr = "WQHStr";
    // high-precision calibration; not interpreted by the system
    inline static const std::string s_sWqhML3 = "WQHML3";

    // Processing and methods
    // smoothing: number of points
    inline static const std::string s_sSmoothingPoints = "SMOPTS";
    // smoothing: number of cycles
    inline static const std::string s_sSmoothingCycles = "SMONUM";
    // baseline subtraction: number of segments
    inline static const std::string s_sNoOfBaselineSegments = "BASLSEG";
    // flag: baseline subtraction applied
    inline static const std::string s_sBaselineSubApplied = "BASLSUB";
    // processing method
    inline static const std::string s_sProcessingMethod = "PROCMAC";
    // file name of the main program's processing method of the analysis
    inline static const std::string s_sPeakoraMethod = "PKMeth";
    // name of the spectrum-interpretation method
    inline static const std::string s_sMolbenchMethod = "MBMeth";
    // annotation method
    inline static const std::string s_sQILMethod = "QILMETH";
    // peptide search address
    inline static const std::string s_sPeptideSearchUrl = "PEPURL";
    // MS data identifier
    inline static const std::string s_sMSDataID = "MSDTAID";

    // Sample, instrument and target
    // title
    inline static const std::string s_sTitle = "TI";
    // full path
    inline static const std::string s_sFullPath = "PATH";
    // comment 1
    inline static const std::string s_sComment1 = "CMT1";
    // comment 2
    inline static const std::string s_sComment2 = "CMT2";
    // comment 3
    inline static const std::string s_sComment3 = "CMT3";
    // instrument name
    inline static const std::string s_sInstrument = "INSTRUM";
    // instrument serial number
    inline static const std::string s_sInstrumentSerialNr = "InstrID";
    // operator (user name)
    inline static const std::string s_sOperator = "OpId";
    // sample name
    inline static const std::string s_sSampleName = "SMPNAM";
    // chip number
    inline static const std::string s_sChipNo = "CHIPNO";
    // experiment number
    inline static const std::string s_sExpNo = "EXPNO";
    // patch number
    inline static const std::string s_sPatchNo = "PATCHNO";
    // motor position
    inline static const std::string s_sMotorPosition = "MOTPOS";
    // instrument type
    inline static const std::string s_sInstrumentTyp = "InstTyp";
    // gel code
    inline static const std::string s_sGelcode = "Gelcode";
    // spot identifier
    inline static const std::string s_sSPOTID = "SPOTID";
    // file name of the mass control list
    inline static const std::string s_sMassControlFile = "Mctrlst";
    // target name (target-plate code)
    inline static const std::string s_sTargetId = "TgIDS";
    // target identifier
    inline static const std::string s_sTargetIdNumber = "TargId";
    // target part number
    inline static const std::string s_sTargetPartNr = "TgTyp";
    // target serial number
    inline static const std::string s_sTargetSerialNr = "TgSer";
    // target counter
    inline static const std::string s_sTargetCounter = "TgCount";

    // Fragment spectra (Zolt, PSD, Vrek)
    // file name of the fragment calibration
    inline static const std::string s_sZOLTCal = "ZOLTCal";
    // reflector voltage of a Zolt segment (the same key as s_sUReflector)
    inline static const std::string s_sSegmentReflectorVoltage = "Urefl";
    // parent (precursor) mass
    inline static const std::string s_sParentMass = "Parent";
    // folder name of a segment
    inline static const std::string s_sSegmentDirName = "SREF";
    // PSD high bound of a segment
    inline static const std::string s_sPSDHi = "PsdHi";
    // PSD low bound of a segment
    inline static const std::string s_sPSDLo = "PsdLo";
    // flag: FP on
    inline static const std::string s_sFPON = "FPON";
    // FP calibration constant 1
    inline static const std::string s_sFPCAL1 = "FPCAL1";
    // FP calibration constant 2
    inline static const std::string s_sFPCAL2 = "FPCAL2";
    // FP calibration constant 3
    inline static const std::string s_sFPCAL3 = "FPCAL3";
    // upper bound of the FP window
    inline static const std::string s_sFpWinHi = "FpWinHi";
    // lower bound of the FP window
    inline static const std::string s_sFpWinLo = "FpWinLo";
    // parent mass of the fragment calibration
    inline static const std::string s_sCalParent = "CalPrnt";
    // voltage list
    inline static const std::string s_sVoltageList = "VOLTNM";
    // PSD calibration order
    inline static const std::string s_sPSDOrd = "PSDOrd";
    // PSD calibration: SPC coefficient list
    inline static const std::string s_sPSDSPC = "PSDSPC";
    // PSD calibration: OCP coefficient list
    inline static const std::string s_sPSDOCP = "PSDOCP";
    // PSD calibration: SPC order
    inline static const std::string s_sSPCOrd = "SPCOrd";
    // PSD calibration: OCP order
    inline static const std::string s_sOCPOrd = "OCPOrd";
    // Vrek calibration coefficients
    inline static const std::string s_sVrekCal = "VrkCal";
    // Vrek calibration order
    inline static const std::string s_sVrekOrder = "VrkOrd";
    // Vrek calibration: upper bound
    inline static const std::string s_sVrekBoundHi = "VrkBHi";
    // Vrek calibration: lower bound
    inline static const std::string s_sVrekBoundLo = "VrkBLo";
    // Vrek time correction
    inline static const std::string s_sTVrekCorr = "TVrkCor";
    // Vrek time
    inline static const std::string s_sTVrek = "TVrk";
    // Vrek calibration
    inline static const std::string s_sVrekCalibration = "VREKC";
    // not interpreted by the system
    inline static const std::string s_sTPLMS = "TPLMS";
    // PLMS calibration
    inline static const std::string s_sPLMSCalibration = "PLMSC";

    // Instrument voltages and settings
    // ion polarity
    inline static const std::string s_sPolarity = "POLARI";
    // ion source voltage 1
    inline static const std::string s_sUIonSource1 = "Uis1";
    // ion source voltage 2
    inline static const std::string s_sUIonSource2 = "Uis2";
    // reflector voltage
    inline static const std::string s_sUReflector = "Urefl";
    // reflector voltage E
    inline static const std::string s_sUReflectorE = "ReflE";
    // full reflector voltage
    inline static const std::string s_sUReflectorFull = "RefFull";
    // second reflector voltage
    inline static const std::string s_sUReflector2 = "Ref2";
    // Vrek voltage 1
    inline static const std::string s_sUVrek1 = "Vrek1";
    // Vrek voltage 2
    inline static const std::string s_sUVrek2 = "Vrek2";
    // lens voltage
    inline static const std::string s_sULens = "Ulens";
    // deflection voltage
    inline static const std::string s_sUDeflection = "Udefl";
    // linear detector voltage
    inline static const std::string s_sUDetectorLin = "UdetL";
    // reflector detector voltage
    inline static const std::string s_sUDetectorRef = "UdetR";
    // high-mass detector voltage
    inline static const std::string s_sUDetectorHighMass = "Uhimass";
    // repetition rate
    inline static const std::string s_sRepRate = "REPHZ";
    // enable flag of the PIE delay
    inline static const std::string s_sPieDelayEnable = "GDEON";
    // PIE delay
    inline static const std::string s_sPieDelay = "PIEDLY";
    // GDE delay
    inline static const std::string s_sGdeDelay = "GDEDLY";
    // flag: deflection on
    inline static const std::string s_sDeflectionOn = "DEFLON";
    // attenuation
    inline static const std::string s_sAtten = "ATTEN";
    // deflection pulser mass
    inline static const std::string s_sDeflectionPulserMass = "DPMASS";
    // deflection pulser calibration
    inline static const std::string s_sDeflectionPulserCalibration = "DPCAL1";

    // Value words
    // boolean word: true
    inline static const std::string s_sTRUE = "YES";
    // boolean word: false
    inline static const std::string s_sFALSE = "NO";
    // boolean word read as false
    inline static const std::string s_sFALSE_DEFAULT = "QKFALSE";

    // The PSD threshold of the fragment-calibration functions.
    static constexpr float s_fPSDThreshold = 0.01f;
};

} // namespace VEXA::SORV
