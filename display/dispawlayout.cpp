/*
 * Re-emits each of its dispB's eight signals under the same name, so owners can connect to this
 * frame instead of to the inner surface. The connections can only be made after setupUi has
 * created dispB.
 */
#include "display/dispawlayout.h"

DispAWLayout::DispAWLayout(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    connect(dispB, &DispB::drawImage0, this, &DispAWLayout::drawImage0);
    connect(dispB, &DispB::drawImage1, this, &DispAWLayout::drawImage1);
    connect(dispB, &DispB::drawImage2, this, &DispAWLayout::drawImage2);
    connect(dispB, &DispB::mouseMoved0, this, &DispAWLayout::mouseMoved0);
    connect(dispB, &DispB::mousePressed0, this, &DispAWLayout::mousePressed0);
    connect(dispB, &DispB::mouseReleased0, this, &DispAWLayout::mouseReleased0);
    connect(dispB, &DispB::mouseDoubleClicked0, this, &DispAWLayout::mouseDoubleClicked0);
    connect(dispB, &DispB::wheelMoved0, this, &DispAWLayout::wheelMoved0);
}
