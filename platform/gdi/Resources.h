#pragma once
// Icons and bitmaps as resources: the bytes of an image file (BMP, PNG or ICO) under an
// id, registered at start-up by the program or library that owns them, from data
// compiled into it. CBitmap::LoadBitmap and the window layer's icons read them.

#include "platform/gdi/GdiTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QImage; // the decoded form, for code that draws with Qt

namespace platform::gdi {

// A later registration of the same id replaces the earlier one.
void RegisterImageResource(UINT id, const uint8_t* data, size_t size);
BOOL HasImageResource(UINT id);
// The bytes registered under the id; empty when there are none.
std::vector<uint8_t> GetImageResourceBytes(UINT id);
// The image registered under the id, decoded once per registration (every main window
// loads the same toolbar strips) and handed out as a shared copy, which detaches when the
// caller changes it; null when there is none or it is no image.
QImage GetImageResource(UINT id);
// Width and height of a bitmap resource; false when there is none or it is no image.
BOOL GetBitmapSize(UINT id, int& width, int& height);

} // namespace platform::gdi
