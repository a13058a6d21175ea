#include "outside/KTXOPEN/i_file600_dialog_handler.h"

IFile600DialogHandler::~IFile600DialogHandler() = default;

int IFile600DialogHandler::confirm(IFile600Dialog&) { return 0; }
