#pragma once
// The programmer's editor's interface library KTXWMN40, as its extensions call it.
//
// An editor handle is pointer-sized: either the editor's own handle (the 32-bit value the editor
// hands to its extension, widened) or the address of a zeroed 24-byte document block, which
// addresses the same editor: "GODOC" fills the block with the document it found, and
// EditLockEdit/EditUnlockEdit on the block lock and unlock that document. Both kinds of data
// hold, in their third 32-bit word, a token naming a document (lexGetElement's first argument).

#include <cstdint>

#ifdef KTXWMN40_BUILD
#define KTXWMN40_API __attribute__((visibility("default")))
#else
#define KTXWMN40_API
#endif

extern "C" {

// Runs the editor command `command` + " " + `parameter` on the line `element` (0: the current
// line) and returns when it has finished: 0 on success, else the command's result.
KTXWMN40_API int EditInvokeCommand(void* editor, long element, const char* command,
                                   const char* parameter);
// Queues a command that runs once the current call of the extension has returned.
KTXWMN40_API int EditPostCommand(void* editor, long element, const char* command);
// Writes the parameter's name, a blank and its value into `buffer` (at most
// kEditParameterBufferSize bytes with the terminating zero; a longer value is cut) and returns
// the address of the value in it; null when the parameter is unknown.
KTXWMN40_API char* EditQueryParameter(void* editor, long element, const char* name, char* buffer);
// The pointer attached to the current document (null when none); 0, or 1 without a document.
KTXWMN40_API int EditQueryFileDataPtr(void* editor, void** data);
KTXWMN40_API int EditSetFileDataPtr(void* editor, void* data);
// The handle of the current view's frame window (platform/ui), the owner of dialogs.
KTXWMN40_API std::uint32_t EditQueryCurrentView(void* editor);
// Nonzero on a double-byte system (the workstation code page is 932, 936, 949 or 950).
KTXWMN40_API int EditIsDBCSSystem(void);
// Looks each blank-separated name of `names` up in the ':'-separated directories of the editor
// setting PATH.<variable>: 0 when every one was found, their full names (blank-separated) then in
// `result` (room `size`); 1 otherwise.
KTXWMN40_API int EditSearchPath(const char* variable, const char* names, char* result, int size,
                                int, int);
// Locks (makes refuse every change) and unlocks the document a document block names; 0, or 1
// when the block names no open document.
KTXWMN40_API int EditLockEdit(void* block, int);
KTXWMN40_API int EditUnlockEdit(void* block, int);
// The element (stable line id) of line `line` (1 is the first) of the document `document`; 0
// when there is no such line.
KTXWMN40_API long lexGetElement(std::uint32_t document, long line);

}  // extern "C"

// The room EditQueryParameter may fill; every caller passes a buffer this large.
inline constexpr int kEditParameterBufferSize = 4096;
