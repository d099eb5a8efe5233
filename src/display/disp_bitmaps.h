// Window slots of the current display page and the bitmap store: BMP files of
// the terminal's storage loaded once into a fixed 512 KB store under their name,
// prepared for the LCD driver's blit, and the start-up picture.
#pragma once
#include <cstdint>

struct GuiWindow;
struct IconHeader;

constexpr int DISP_WINDOW_SLOTS = 100;
constexpr uint32_t DISP_BITMAP_STORE_SIZE = 524288;
constexpr int DISP_BITMAP_NAME_MAX = 15;   // longer names are refused

GuiWindow* DISP_AllocWindowSlot();
// The window record of slot 0..99 (null outside) and the slot of a record (-1 none).
GuiWindow* DISP_WindowSlot(int index);
int DISP_WindowSlotIndex(const GuiWindow* window);
void DISP_CloseOrphanWindows();

void DISP_ClearBitmapStore();
// The bitmap's IconHeader (null on failure); out receives the pixel data address.
IconHeader* LoadBitmapFromFile(const char* name, uint8_t** out);
int DISP_PrepareBitmapBlit(const IconHeader* header, int withData);
// Loads "bootscrn" as the start-up picture (null when there is none).
IconHeader* DISP_LoadSplashBitmap();
void DISP_ForgetSplashBitmap();
int DISP_DrawSplashBitmap();

// Store and slots back to the start state (tests, terminal start-up).
void DISP_ResetBitmapModule();
// Number of files opened by the loader since the reset (tests watch the cache).
extern int32_t DISP_BitmapFileOpens;
