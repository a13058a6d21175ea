#include "outside/hlksv/hlksv.h"

#include <cstring>
#include <new>

#include "outside/hlksv/hlk_err_record.h"

int hlkSV_CreateErrHandle(HLK_ERR_HANDLE* handle) {
  if (!handle) return 1;
  *handle = new (std::nothrow) HlkErrRecord;
  return *handle ? 0 : 1;
}

int hlkSV_GetErrText(HLK_ERR_HANDLE handle, char* text, uint32_t size, uint32_t* length) {
  if (!handle || !text || !length || handle->text.empty()) return 1;
  const std::size_t n = handle->text.size() < size ? handle->text.size() : size;
  std::memcpy(text, handle->text.data(), n);
  *length = static_cast<uint32_t>(handle->text.size());
  return 0;
}

void hlkSV_DeleteErrHandle(HLK_ERR_HANDLE handle) { delete handle; }
