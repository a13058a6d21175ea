#pragma once
// The built-in file-type association tables that a new settings store is seeded with, and the
// additions of association level V3R2M1. Each table is written in the order given here.

#include <iterator>

namespace merl::utility {

struct Association {
  const char* key;
  const char* value;
};

// Source type -> language profile of the editor.
inline constexpr Association kDefaultSourceTypes[] = {
    {"RPG", "RPG600"},
    {"SQLRPG", "RPG600"},
    {"RPT", "RPG600"},
    {"RPG56", "RPG600"},
    {"RPG58", "RPG600"},
    {"RPGLE", "RPGLE600"},
    {"SQLRPGLE", "RPGLE600"},
    {"CBL", "CBL600"},
    {"SQLCBL", "CBL600"},
    {"DRUXCBL", "CBL600"},
    {"DRUXSQLCBL", "CBL600"},
    {"CBLLE", "CBLLE600"},
    {"SQLCBLLE", "CBLLE600"},
    {"DRUXCBLLE", "CBLLE600"},
    {"CL", "CL600"},
    {"CLLE", "CLLE600"},
    {"CLP", "CLP600"},
    {"CMD", "CMD600"},
    {"C", "C600"},
    {"CLE", "C600"},
    {"H", "C600"},
    {"SQLC", "C600"},
    {"DRUXC", "C600"},
    {"DSPF", "DSPF600"},
    {"PRTF", "PRTF600"},
    {"PF", "PF600"},
    {"LF", "LF600"},
    {"ICFF", "ICFF600"},
    {"MNUDDS", "DSPF600"},
    {"IPF", "IPF"},
    {"JAVA", "JAVA"},
    {"REXX", "LX"},
    {"LMRG", "LMRG600"},
    {"CPO", "DFT"},
    {"CPA", "DFT"},
    {"TXT", "DFT"},
    {"BND", "DFT"},
    {"*NONE", "DFT"},
    {"BAS", "BAS"},
    {"PLI", "PLI"},
};
static_assert(std::size(kDefaultSourceTypes) == 40);

// Workstation file-name pattern -> source type.
inline constexpr Association kDefaultLocalPatterns[] = {
    {"*.RPG", "RPG"},      {"*.SRG", "SQLRPG"},   {"*.RPT", "RPT"},      {"*.IRP", "RPGLE"},
    {"*.SIR", "SQLRPGLE"}, {"*.CBL", "CBL"},      {"*.SCB", "SQLCBL"},   {"*.ICB", "CBLLE"},
    {"*.CPY", "CBLLE"},    {"*.SIC", "SQLCBLLE"}, {"*.CL", "CL"},        {"*.ICL", "CLLE"},
    {"*.CLP", "CLP"},      {"*.DSP", "DSPF"},     {"*.DSPF", "DSPF"},    {"*.DSPF600", "DSPF"},
    {"*.PRT", "PRTF"},     {"*.PRTF", "PRTF"},    {"*.PRTF600", "PRTF"}, {"*.PF", "PF"},
    {"*.PF6", "PF"},       {"*.PF600", "PF"},     {"*.LF", "LF"},        {"*.LF6", "LF"},
    {"*.LF600", "LF"},     {"*.ICF", "ICFF"},     {"*.ICFF", "ICFF"},    {"*.ICFF600", "ICFF"},
    {"*.C", "C"},          {"*.CPP", "C"},        {"*.CXX", "C"},        {"*.SQC", "C"},
    {"*.H", "C"},          {"*.HPP", "C"},        {"*.HXX", "C"},        {"*.INL", "C"},
    {"*.IPP", "C"},        {"*.RC", "C"},         {"*.DOC", "IPF"},      {"*.SCR", "IPF"},
    {"*.GML", "IPF"},      {"*.IPF", "IPF"},      {"*.IPM", "IPF"},      {"*.LMF", "IPF"},
    {"*.JAV", "JAVA"},     {"*.JAVA", "JAVA"},    {"*.CMD", "REXX"},     {"*.LX", "REXX"},
    {"*.LXL", "REXX"},     {"*.LXU", "REXX"},     {"*.LXS", "REXX"},     {"*.LMG", "LMRG"},
    {"*.LMRG", "LMRG"},    {"*.CPO", "CPO"},      {"*.CPA", "CPA"},
};
static_assert(std::size(kDefaultLocalPatterns) == 55);

// Host member pattern library/file(member) -> source type.
inline constexpr Association kDefaultHostPatterns[] = {
    {"*/QRPGSRC(*)", "RPG"},   {"*/QRPGLESRC(*)", "RPGLE"}, {"*/QCBLSRC(*)", "CBL"},
    {"*/QLBLSRC(*)", "CBL"},   {"*/QCBLLESRC(*)", "CBLLE"}, {"*/QCLSRC(*)", "CL"},
    {"*/QCLLESRC(*)", "CLLE"}, {"*/QCLPSRC(*)", "CLP"},     {"*/QSRVSRC(*)", "CLP"},
    {"*/QCMDSRC(*)", "CMD"},   {"*/QCSRC(*)", "C"},         {"*/QCLESRC(*)", "CLE"},
    {"*/H(*)", "H"},           {"*/QDDSSRC(*)", "DSPF"},    {"*/QREXSRC(*)", "REXX"},
};
static_assert(std::size(kDefaultHostPatterns) == 15);

// Project-manager part pattern of four levels -> source type.
inline constexpr Association kDefaultPartPatterns[] = {
    {"*/*/RPGSRC/*", "RPG"},     {"*/*/RPGINC/*", "RPG"},     {"*/*/RPGLESRC/*", "RPGLE"},
    {"*/*/RPGLEINC/*", "RPGLE"}, {"*/*/CBLSRC/*", "CBL"},     {"*/*/CBLINC/*", "CBL"},
    {"*/*/CBLLESRC/*", "CBLLE"}, {"*/*/CBLLEINC/*", "CBLLE"}, {"*/*/CLSRC/*", "CL"},
    {"*/*/CLLESRC/*", "CLLE"},   {"*/*/CLPSRC/*", "CLP"},     {"*/*/BLDOPT/*", "CLP"},
    {"*/*/CMDSRC/*", "CMD"},     {"*/*/CSRC/*", "C"},         {"*/*/CINC/*", "C"},
    {"*/*/DDSSRC/*", "DSPF"},
};
static_assert(std::size(kDefaultPartPatterns) == 16);

// What level V3R2M1 adds (or replaces), in this order.
struct AssociationAddition {
  const char* application;
  Association association;
};
inline constexpr AssociationAddition kV3R2M1Additions[] = {
    {"SOURCE_TYPE_ASSOC", {"JAVA", "JAVA600"}},
    {"SOURCE_TYPE_ASSOC", {"PNLGRP", "UIM600"}},
    {"OS600_PATTERN_ASSOC", {"*/QPNLGRPSRC(*)", "PNLGRP"}},
    {"PJM_PATTERN_ASSOC", {"*/*/PNLGRPSRC/*", "PNLGRP"}},
    {"LOCAL_PATTERN_ASSOC", {"*.UIM", "PNLGRP"}},
};

}  // namespace merl::utility
