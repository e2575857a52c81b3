/*
 * Steps the one-by-one run: each calcNext advances index and asks for the next projection, or
 * signals the end once index reaches total.
 */
#include "recon/ctprogress.h"

CtProgress::CtProgress(QObject *parent) : QObject(parent) {}

void CtProgress::startCalcAll()
{
    emit calcAll();
}

void CtProgress::startCalcOneByOne()
{
    emit calcOne(index);
}

void CtProgress::calcNext()
{
    ++index;
    if (index < total)
        emit calcOne(index);
    else
        emit finishedCalcOneByOne();
}
