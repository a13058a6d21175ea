#pragma once
// The utility library's own messages ("EXC" texts of KTXUTLRC) and the source positions it
// records with them.

namespace merl::utility {

inline constexpr char kTextLibrary[] = "KTXUTLRC";
inline constexpr char kDdsLibrary[] = "KTXSMSGS";
inline constexpr char kOwnPrefix[] = "EXC";
inline constexpr char kDdsPrefix[] = "DDS";
inline constexpr char kSourceName[] = "ktxutlpp";
inline constexpr char kErrorLogName[] = "KTXERROR.LOG";

// Message and exception numbers.
inline constexpr unsigned long kMsgTextLibraryMissing = 100;  // built-in text, in place of 101
inline constexpr unsigned long kExcOwnTextMissing = 101;
inline constexpr unsigned long kExcLibraryNotLoaded = 102;
inline constexpr unsigned long kExcProcedureNotFound = 103;
inline constexpr unsigned long kExcLogFileNotOpened = 110;
inline constexpr unsigned long kExcTextMissing = 112;
inline constexpr unsigned long kExcOwnerTitleNotSet = 113;
inline constexpr unsigned long kMsgPrinterNotOpened = 114;
inline constexpr unsigned long kExcIgnored = 121;  // handle() shows nothing for it

// The text of message 100, used when KTXUTLRC itself cannot be read.
inline constexpr char kTextLibraryMissingText[] = "E Unable to load the message file %1.DLL.";

// Source lines recorded with the library's own reports.
inline constexpr unsigned long kLineOwnTextMissing = 2025;
inline constexpr unsigned long kLineTextMissing = 2027;
inline constexpr unsigned long kLineMessageOfUnlocatedException = 1953;
inline constexpr unsigned long kLineOwnerTitle = 2258;
inline constexpr unsigned long kLinePrinter = 2307;
inline constexpr unsigned long kLineLogFile = 2332;
inline constexpr unsigned long kLineDdsText = 2430;
inline constexpr unsigned long kLineExceptionWithoutSource = 2602;
inline constexpr unsigned long kLineTextLibraryMissing = 2654;
inline constexpr unsigned long kLineLoadByName = 2757;
inline constexpr unsigned long kLineLoadByHandle = 2779;
inline constexpr unsigned long kLineLoadProc = 2852;

// The style of the library's reports of its own failures: to the trace unless informational.
inline constexpr unsigned long kOwnFailureStyle = 0x08;

}  // namespace merl::utility
