#include "dataselect/selectdir.h"

#include "common/dataroot.h"

#include <QFileDialog>

SelectDir::SelectDir(QWidget *parent)
    : QFrame(parent), m_dialog(std::make_unique<QFileDialog>(nullptr, QString(), dataRoot()))
{
    setupUi(this);
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setNameFilter(QStringLiteral("(*)"));
    // The field shows the new directory before anyone hears of it.
    connect(Select, &QPushButton::clicked, m_dialog.get(), &QFileDialog::show);
    connect(m_dialog.get(), &QFileDialog::fileSelected, this, &SelectDir::setDirName);
    connect(m_dialog.get(), &QFileDialog::fileSelected, this, &SelectDir::aDirSelected);
}

SelectDir::~SelectDir() = default;

void SelectDir::setDirName(QString dir)
{
    SelectedDir->setText(dir);
}
