#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Makes a line edit take numbers of a range only. What the user commits
// (Return, leaving the field) that is no such number shows red, a warning
// says why (the window's status line shows it), and the last good value
// stays in force until a good one is committed. Text the program sets is
// taken as it is when it reads as a finite number: the setters check their
// ranges themselves with refusal(). GUI thread only.
class NumberField : public QObject
{
    Q_OBJECT

public:
    enum Kind { Integer, Real };

    // `what` names the field in messages ("Current slice").
    NumberField(QLineEdit *edit, Kind kind, double min, double max, const QString &what);

    void setRange(double min, double max);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // The last good value.
    double value() const { return m_value; }
    bool isRefused() const { return m_refused; }
    QLineEdit *edit() const { return m_edit; }

    // Why `text` is not a value of the field; empty when it is, and then
    // the value is in *v.
    QString refusal(const QString &text, double *v = nullptr) const;
    QString refusal(double v) const;
    // Says why `v` is not taken, as a committed text is told; false then.
    bool check(double v) const;

    // The field that makes `edit` take numbers, or null.
    static NumberField *of(const QLineEdit *edit);

signals:
    // A committed text was refused.
    void refused(QString why);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void committed();
    void textSet();
    void showRefused(bool refused);
    QString rangeText() const;
    void showRange();

    QLineEdit *m_edit;
    Kind m_kind;
    double m_min;
    double m_max;
    QString m_what;
    double m_value = 0;
    bool m_refused = false;
    QString m_style;
    QString m_toldText; // the refused text last told
    QString m_formTip;  // the tool tip the form gave the field
};
