// The diagram element ("\dia"): its record, definition, drawing, sampling,
// touch and the display interpreter's "dia" object.
#pragma once
#include <cstdint>

struct SysMessage;

struct DiagramElement {
  int32_t x1, y1, x2, y2;
  int32_t defined, changed, full_redraw;
};
extern DiagramElement DISP_Diagram;
// While set the diagram lines are parsed but nothing is drawn (the editors' scan).
extern int32_t DIA_DrawSuspended;
void DIA_InitDiagram(DiagramElement* record);
void DIA_ResetChannels(DiagramElement* record);
int DIA_ParseDefinition(DiagramElement* record, void* descriptors, int x, int valueType, const void* valueRef,
                        const char* variableText, int height, int width, int y);
void DIA_Draw(DiagramElement* record, void* descriptors);
int32_t DIA_ScriptAccess(uint8_t flags);
// Periodic sampling of the diagram and DAQ channels (main-loop step).
void DAQ_SampleTick();
int DISP_DiagramTouchOption(int line);
int DIA_HandleTouch(int line, const SysMessage* message);
