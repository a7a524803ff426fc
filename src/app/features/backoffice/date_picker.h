#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The calendar of the date picker dialog: one month at a time, the days between the first and the
// last day choosable, one of them chosen. Dates cross the QML boundary as "yyyy-MM-dd" texts, so no
// time zone shifts a calendar day.
class DatePickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString firstDay READ firstDay WRITE setFirstDay NOTIFY rangeChanged)
    Q_PROPERTY(QString lastDay READ lastDay WRITE setLastDay NOTIFY rangeChanged)
    // The day chosen; setting it also shows its month.
    Q_PROPERTY(QString selectedDay READ selectedDay WRITE setSelectedDay NOTIFY selectedDayChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedDayChanged)
    Q_PROPERTY(bool canShowPrevious READ canShowPrevious NOTIFY monthChanged)
    Q_PROPERTY(bool canShowNext READ canShowNext NOTIFY monthChanged)
    // Six weeks from Monday: {"day", "date", "inMonth", "choosable", "selected", "today"} each.
    Q_PROPERTY(QVariantList days READ days NOTIFY daysChanged)

public:
    explicit DatePickerState(QObject* parent = nullptr);

    QString firstDay() const;
    void setFirstDay(const QString& day);
    QString lastDay() const;
    void setLastDay(const QString& day);
    QString selectedDay() const;
    void setSelectedDay(const QString& day);
    QString monthTitle() const;
    QString selectedTitle() const;
    bool canShowPrevious() const;
    bool canShowNext() const;
    QVariantList days() const;

    Q_INVOKABLE void showPrevious();
    Q_INVOKABLE void showNext();
    // Chooses a day of the calendar; a day outside the range is ignored.
    Q_INVOKABLE void choose(const QString& day);

    static QDate readDay(const QString& day);
    static QString dayText(const QDate& day);

signals:
    void rangeChanged();
    void selectedDayChanged();
    void monthChanged();
    void daysChanged();

private:
    void showMonthOf(const QDate& day);
    bool choosable(const QDate& day) const;

    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QDate m_month;  // the first day of the shown month
};
