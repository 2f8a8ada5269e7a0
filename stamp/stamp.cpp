#include "stamp/stamp.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace {

struct PageSize {
  std::int32_t width;
  std::int32_t height;
};

constexpr std::array<PageSize, 12> kPageSizes = {{
    {594, 792},
    {2380, 3368},
    {1684, 2380},
    {1190, 1684},
    {842, 1190},
    {421, 595},
    {297, 421},
    {501, 709},
    {612, 792},
    {612, 1008},
    {1224, 792},
    {792, 1224},
}};

bool IsStandardType(std::int32_t type) { return type >= 1 && type <= 12; }

}  // namespace

int GetPageSizeByType(std::int32_t type, std::int32_t& width, std::int32_t& height) {
  if (!IsStandardType(type)) return 0;
  width = kPageSizes[type - 1].width;
  height = kPageSizes[type - 1].height;
  return 1;
}

const char* StampElement::Keep(const char* s) {
  if (!s) return nullptr;
  const std::size_t n = std::strlen(s);
  auto copy = std::make_unique<char[]>(n + 1);
  std::memcpy(copy.get(), s, n + 1);
  strings_.push_back(std::move(copy));
  return strings_.back().get();
}

CPdfStamp::CPdfStamp(std::int32_t size_type, std::int32_t width, std::int32_t height, std::int32_t rotation,
                     std::int32_t extra1, std::int32_t extra2, std::int32_t extra3, std::int32_t extra4,
                     std::int32_t extra5) {
  SetPageConfig(size_type, width, height, rotation, extra1, extra2, extra3, extra4, extra5);
}

CPdfStamp::CPdfStamp(const StampPageConfig& config) { SetPageConfig(config); }

void CPdfStamp::InitDefaults() {
  config_ = StampPageConfig{};
  elements_.clear();
  source_document = nullptr;
  source_page = 0;
}

int CPdfStamp::SetPageConfig(std::int32_t size_type, std::int32_t width, std::int32_t height,
                             std::int32_t rotation, std::int32_t extra1, std::int32_t extra2,
                             std::int32_t extra3, std::int32_t extra4, std::int32_t extra5) {
  return SetPageConfig(StampPageConfig{size_type, width, height, rotation, extra1, extra2, extra3, extra4, extra5});
}

int CPdfStamp::SetPageConfig(const StampPageConfig& config) {
  config_ = config;
  elements_.clear();
  return 1;
}

int CPdfStamp::Append(StampElement&& element) {
  try {
    elements_.push_back(std::move(element));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int CPdfStamp::AddTextElement(const StampTextElement& element) {
  if (!element.font_name || !element.text) return 0;
  try {
    StampElement node;
    StampTextElement rec = element;
    rec.font_name = node.Keep(element.font_name);
    rec.text = node.Keep(element.text);
    rec.link_target = node.Keep(element.link_target);
    node.kind_ = kStampKindText;
    node.record_ = rec;
    return Append(std::move(node));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int CPdfStamp::AddImageElement(const StampImageElement& element) {
  if (!element.image_file) return 0;
  try {
    StampElement node;
    StampImageElement rec = element;
    rec.image_file = node.Keep(element.image_file);
    rec.link_target = node.Keep(element.link_target);
    node.kind_ = kStampKindImage;
    node.record_ = rec;
    return Append(std::move(node));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int CPdfStamp::AddLineElement(const StampLineElement& element) {
  StampElement node;
  node.kind_ = kStampKindLine;
  node.record_ = element;
  return Append(std::move(node));
}

int CPdfStamp::AddTextFileElement(const StampTextFileElement& element) {
  if (!element.text_file || !element.font_name) return 0;
  try {
    StampElement node;
    StampTextFileElement rec = element;
    rec.text_file = node.Keep(element.text_file);
    rec.font_name = node.Keep(element.font_name);
    node.kind_ = kStampKindTextFile;
    node.record_ = rec;
    return Append(std::move(node));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

std::int32_t CPdfStamp::PageWidth(std::int32_t width) {
  std::int32_t std_width = 0;
  std::int32_t std_height = 0;
  const bool standard = GetPageSizeByType(config_.size_type, std_width, std_height) == 1;
  if (width <= 0) return standard ? std_width : config_.width;
  if (standard && config_.height <= 0) config_.height = std_height;
  config_.size_type = 0;
  config_.width = width;
  return width;
}

std::int32_t CPdfStamp::PageHeight(std::int32_t height) {
  std::int32_t std_width = 0;
  std::int32_t std_height = 0;
  const bool standard = GetPageSizeByType(config_.size_type, std_width, std_height) == 1;
  if (height <= 0) return standard ? std_height : config_.height;
  if (standard && config_.width <= 0) config_.width = std_width;
  config_.size_type = 0;
  config_.height = height;
  return height;
}

std::int32_t CPdfStamp::PageRotation(std::int32_t rotation) {
  if (rotation > 0) config_.rotation = rotation;
  const std::int32_t r = ((config_.rotation % 360) + 360) % 360;
  std::int32_t rounded = 0;
  if (r <= 45) {
    rounded = 0;
  } else if (r <= 135) {
    rounded = 90;
  } else if (r <= 225) {
    rounded = 180;
  } else if (r <= 315) {
    rounded = 270;
  }
  config_.rotation = rounded;
  return rounded;
}
