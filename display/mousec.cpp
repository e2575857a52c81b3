/*
 * Records the pointer events of one host surface into public fields and re-emits each one as a
 * signal, so listeners read the fields when the signal arrives. A host passes its events to
 * forward() or calls the matching handler itself. Moves, presses and releases first shift pos into
 * prevPos, then store the new position, button and modifiers. Presses, releases and double clicks
 * also keep their own copies. mStat() turns a button and modifier word into a fixed code.
 */
#include "display/mousec.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

// Event positions are finite in practice; the clamp keeps the conversion
// defined for anything a synthesized event might carry.
int truncPixel(double v)
{
    // NaN is the only value unequal to itself, and it maps to 0.
    if (!(v == v))
        return 0;
    const double lim = std::numeric_limits<int>::max();
    // Values at or beyond the int range clamp to its ends, symmetric about zero, before std::trunc
    // runs; for example 12.7 gives 12 and -3.9 gives -3.
    if (v >= lim)
        return std::numeric_limits<int>::max();
    if (v <= -lim)
        return -std::numeric_limits<int>::max();
    return int(std::trunc(v));
}

QPoint eventPos(const QMouseEvent *e)
{
    const QPointF p = e->position();
    return QPoint(truncPixel(p.x()), truncPixel(p.y()));
}

// Only Shift, Control and Alt are compared, so Meta or the keypad flag does not spoil a match,
// while Shift together with Control is not exactly Shift.
constexpr int keyMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

bool exactly(int mods, int which)
{
    return (mods & keyMask) == which;
}

} // namespace

MouseC::MouseC(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<MouseC::MStat>();
}

// Left codes start at 0 and right codes at 8, and the modifier offset runs 1 to 7 in the enum's
// order; for example right with Shift and Alt gives 8 + 5 = 13, RightShiftAlt.
MouseC::MStat MouseC::mStat(int button, int modifiers)
{
    int base;
    if (button == Qt::LeftButton)
        base = LeftNone;
    else if (button == Qt::RightButton)
        base = RightNone;
    else
        return OtherButton;

    const bool s = modifiers & Qt::ShiftModifier;
    const bool c = modifiers & Qt::ControlModifier;
    const bool a = modifiers & Qt::AltModifier;
    int add = 0;
    // Checked from the most keys down, so a combination is never taken for one of its parts.
    if (s && c && a)
        add = 7;
    else if (c && a)
        add = 6;
    else if (s && a)
        add = 5;
    else if (s && c)
        add = 4;
    else if (a)
        add = 3;
    else if (c)
        add = 2;
    else if (s)
        add = 1;
    return MStat(base + add);
}

void MouseC::move(const QMouseEvent *e)
{
    prevPos = pos;
    pos = eventPos(e);
    // Qt reports no button for a move, so button is 0 after a move and held buttons are not
    // recorded here.
    button = int(e->button());
    modifiers = int(e->modifiers());
    shiftMoved = exactly(modifiers, Qt::ShiftModifier);
    ctrlMoved = exactly(modifiers, Qt::ControlModifier);
    altMoved = exactly(modifiers, Qt::AltModifier);
    emit mMoved();
}

void MouseC::press(const QMouseEvent *e)
{
    prevPos = pos;
    // pressPos, pressButton and pressModifiers keep the press until the next one, so pressStat()
    // still describes it after later moves and the release.
    pos = pressPos = eventPos(e);
    button = pressButton = int(e->button());
    modifiers = pressModifiers = int(e->modifiers());
    pressed = true;
    leftPressed = e->button() == Qt::LeftButton;
    rightPressed = e->button() == Qt::RightButton;
    shiftPressed = exactly(modifiers, Qt::ShiftModifier);
    ctrlPressed = exactly(modifiers, Qt::ControlModifier);
    altPressed = exactly(modifiers, Qt::AltModifier);
    emit mPressed();
}

void MouseC::release(const QMouseEvent *e)
{
    prevPos = pos;
    pos = releasePos = eventPos(e);
    // All three press flags drop on any release, whichever button it was.
    pressed = leftPressed = rightPressed = false;
    button = releaseButton = int(e->button());
    modifiers = releaseModifiers = int(e->modifiers());
    emit mReleased();
}

void MouseC::dClick(const QMouseEvent *e)
{
    // A double click fills only its own fields and the shared button and modifiers; pos and
    // prevPos stay as they were.
    dClickPos = eventPos(e);
    button = dClickButton = int(e->button());
    modifiers = dClickModifiers = int(e->modifiers());
    emit mDClicked();
}

void MouseC::wheel(const QWheelEvent *e)
{
    // Only the vertical delta counts; 120 units give one step (120 × 0.125 / 15 = 1), and a half
    // notch of 60 truncates to 0.
    emit wMoved(wheelSteps(e->angleDelta().y()));
}

void MouseC::enter()
{
    inside = true;
    emit mEntered();
    // mEnterLeave follows the specific signal and carries the new inside state.
    emit mEnterLeave(inside);
}

void MouseC::leave()
{
    inside = false;
    emit mLeaved();
    emit mEnterLeave(inside);
}

bool MouseC::isPointerInput(const QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool MouseC::forward(const QWidget &host, const QEvent *e)
{
    // Enter and Leave are still recorded for a disabled host, so inside stays correct.
    if (isPointerInput(e) && !host.isEnabled())
        return false;
    switch (e->type()) {
    case QEvent::MouseMove:
        move(static_cast<const QMouseEvent *>(e));
        break;
    case QEvent::MouseButtonPress:
        press(static_cast<const QMouseEvent *>(e));
        break;
    case QEvent::MouseButtonRelease:
        release(static_cast<const QMouseEvent *>(e));
        break;
    case QEvent::MouseButtonDblClick:
        dClick(static_cast<const QMouseEvent *>(e));
        break;
    case QEvent::Wheel:
        wheel(static_cast<const QWheelEvent *>(e));
        break;
    case QEvent::Enter:
        enter();
        break;
    case QEvent::Leave:
        leave();
        break;
    default:
        return false;
    }
    return true;
}
