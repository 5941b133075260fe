/*
 * Connects the remote-folder actions for the window.
 */
#include "app/gui/FormCovastroPalvorex.h"
void TFormCovastroPalvorex::ConnectRemoteActions() {}
