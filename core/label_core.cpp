/*
 * Keeps the label's state and turns pointer reports, samples and menu choices into decisions a
 * shell carries out. Each report's button flags update the pause flag and mark a sample as due. At
 * the end of a burst, PointToSample uses up that mark and gives a point only when sampling is not
 * paused and the pointer is off the label. ApplySample names a colour only when it differs from
 * the last one named. HeldLabelTransition supplies the release a shell cannot see, and the menu
 * functions map identifiers to commands.
 */
#include "label_core.h"

namespace tintora {

LabelState InitialLabelState() {
  LabelState state{};
  state.texts = InitialLabelTexts();
  return state;
}

int NextSamplingPaused(int paused, std::uint16_t buttonFlags) {
  // Equality, not a bit test: 0x0005 (left and right pressed together) leaves the flag as it was.
  if (buttonFlags == kLeftButtonDown) return 1;
  if (buttonFlags == kLeftButtonUp) return 0;
  return paused;
}

void ApplyPointerReport(LabelState* state, std::uint16_t buttonFlags) {
  state->samplingPaused = NextSamplingPaused(state->samplingPaused, buttonFlags);
  state->sampleDue = true;
}

bool SampleWanted(const LabelState& state) { return state.sampleDue && state.samplingPaused == 0; }

std::optional<Point> PointToSample(LabelState* state, const Rect& labelScreenRect, Point pointer) {
  state->labelScreenRect = labelScreenRect;
  state->pointerPos = pointer;
  const bool wanted = SampleWanted(*state);
  // Cleared whether or not a point is returned, so a second call with no report in between returns
  // nothing.
  state->sampleDue = false;
  if (!wanted) return std::nullopt;
  // The label keeps its last colour while the pointer is over it; by the tests, its left and top
  // edges count as inside and its right and bottom edges do not.
  if (Contains(labelScreenRect, pointer)) return std::nullopt;
  return pointer;
}

bool ApplySample(LabelState* state, ColorRef sample) {
  state->sampleColor = sample;
  // The background follows every sample, but the pipeline runs only for a new colour, so a first
  // sample of black returns false.
  if (sample == state->lastColor) return false;
  state->lastColor = sample;
  state->texts = NameColor(XyzToAppearance(SrgbToXyz(sample)));
  return true;
}

LabelHold HoldAtPress(const Rect& label, Point pressOffset) {
  return LabelHold{pressOffset, label, false};
}

std::uint16_t HeldLabelTransition(LabelHold* hold, const Rect& labelNow, Point pointer) {
  constexpr std::int64_t kRounding = 2;  // pixels a scaled desktop may round either way
  // Worked case: label at (300, 400), pressed at offset (20, 5), pointer at (322, 403) gives dx =
  // 2 and dy = -2, both within kRounding, so the hold continues.
  const std::int64_t dx =
      static_cast<std::int64_t>(pointer.x) - hold->pressOffset.x - labelNow.left;
  const std::int64_t dy = static_cast<std::int64_t>(pointer.y) - hold->pressOffset.y - labelNow.top;
  const bool follows = dx >= -kRounding && dx <= kRounding && dy >= -kRounding && dy <= kRounding;
  const bool moving = labelNow != hold->lastLabel;
  const bool first = !hold->reported;
  hold->reported = true;
  // Each report compares against the place seen at the previous report, so "moving" means moved
  // since then.
  hold->lastLabel = labelNow;
  return follows || moving || first ? 0 : kLeftButtonUp;
}

MenuCommand MenuCommandFromId(std::uintptr_t id) {
  switch (id) {
    case kCmdExit:
      return MenuCommand::Exit;
    case kCmdAbout:
      return MenuCommand::About;
    case kCmdLaunchOnStartup:
      return MenuCommand::ToggleAutostart;
    default:
      return MenuCommand::None;
  }
}

const LabelMenuItem kLabelMenuItems[kLabelMenuItemCount] = {
    {kCmdLaunchOnStartup, u"Launch on startup"},
    {kCmdAbout, u"About"},
    {kCmdExit, u"Exit"},
};

const Utf16Char kAboutTitle[] = u"About";

AutostartToggle ToggleAutostart(int autostartEnabled) {
  // Any nonzero flag counts as on.
  if (autostartEnabled != 0) return AutostartToggle{false, 0};
  return AutostartToggle{true, 1};
}

}  // namespace tintora
