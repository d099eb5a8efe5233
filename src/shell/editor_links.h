// The main window's links between the editors (toolbase/editor_links.h).
#pragma once

void InstallEditorLinks();
