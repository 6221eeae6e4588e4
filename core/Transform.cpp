/*
 * Owns at most one progress window and relays calls to it. Begin makes the window through a
 * process-wide factory looked up on each call, so installing another factory affects only later
 * windows. End or destruction releases the window.
 */
#include "core/Transform.h"

#include <utility>

namespace {
ProgressWindowFactory& Factory()
{
    // Built on first use, so it is ready even when called during another file's static
    // initialisation.
    static ProgressWindowFactory factory;
    return factory;
}
}  // namespace

void SetProgressWindowFactory(ProgressWindowFactory factory) { Factory() = std::move(factory); }

CTransform::CTransform() = default;
CTransform::~CTransform() = default;

void CTransform::Begin(CWnd* parent)
{
    window_.reset();
    if (parent && Factory())
        window_ = Factory()(parent);
}

void CTransform::End() { window_.reset(); }

void CTransform::SetText(const char* text)
{
    if (window_)
        window_->SetText(text ? text : "");
}

void CTransform::SetPercent(int percent)
{
    if (window_)
        window_->SetPos(percent);
}

void CTransform::AnimateTo(int targetPercent, float seconds)
{
    if (window_)
        window_->AnimateTo(targetPercent, seconds);
}

void CTransform::StopAnimation()
{
    if (window_)
        window_->StopAnimation();
}

void CTransform::EnableDialog(bool enable)
{
    if (window_)
        window_->EnableDialog(enable);
}

void CTransform::MoveUp(int pixels)
{
    if (window_)
        window_->MoveUp(pixels);
}
