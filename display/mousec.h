#pragma once

#include <QObject>
#include <QPoint>

class QEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

// Mouse state of one drawing surface, fed by the host's event handlers.
// Positions are host widget pixels truncated toward zero. GUI thread only.
class MouseC : public QObject
{
    Q_OBJECT

public:
    // Button-and-modifier code of a press; other parts of the program rely
    // on the numbers (0 plain left, 8 plain right, 16 any other button).
    enum MStat {
        LeftNone = 0,
        LeftShift,
        LeftCtrl,
        LeftAlt,
        LeftShiftCtrl,
        LeftShiftAlt,
        LeftCtrlAlt,
        LeftShiftCtrlAlt,
        RightNone,
        RightShift,
        RightCtrl,
        RightAlt,
        RightShiftCtrl,
        RightShiftAlt,
        RightCtrlAlt,
        RightShiftCtrlAlt,
        OtherButton
    };
    Q_ENUM(MStat)

    explicit MouseC(QObject *parent = nullptr);

    // Code of a button and modifier word; only Shift, Control and Alt count.
    static MStat mStat(int button, int modifiers);
    // Code of the latest press.
    MStat pressStat() const { return mStat(pressButton, pressModifiers); }

    void move(const QMouseEvent *e);
    void press(const QMouseEvent *e);
    void release(const QMouseEvent *e);
    void dClick(const QMouseEvent *e);
    void wheel(const QWheelEvent *e);
    void enter();
    void leave();

    // Records an event of `host` by the call above that fits it: mouse move,
    // press, release, double click, wheel, enter or leave. Returns false,
    // recording nothing, for other events, and for input to a disabled host,
    // which QWidget would not hand to its handlers either.
    bool forward(const QWidget &host, const QEvent *e);
    // A mouse move, press, release, double click or wheel event.
    static bool isPointerInput(const QEvent *e);

    // Wheel notches of an angle delta (120 per standard notch), truncated.
    static int wheelSteps(int angleDeltaY) { return int(angleDeltaY * 0.125 / 15); }

    QPoint prevPos;
    QPoint pos;
    QPoint pressPos;
    QPoint releasePos;
    QPoint dClickPos;
    bool pressed = false;
    bool leftPressed = false;
    bool rightPressed = false;
    bool shiftPressed = false;
    bool ctrlPressed = false;
    bool altPressed = false;
    bool shiftMoved = false;
    bool ctrlMoved = false;
    bool altMoved = false;
    int button = 0;
    int pressButton = 0;
    int releaseButton = 0;
    int dClickButton = 0;
    int modifiers = 0;
    int pressModifiers = 0;
    int releaseModifiers = 0;
    int dClickModifiers = 0;
    bool inside = false;

signals:
    void mMoved();
    void mPressed();
    void mReleased();
    void mDClicked();
    void wMoved(int step);
    void mEntered();
    void mLeaved();
    void mEnterLeave(bool f);
};
