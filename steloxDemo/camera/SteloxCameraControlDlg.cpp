/*
 * Wraps the SDK's camera control window and tracks whether it is connected, so that Show, Hide and
 * ShowHide abort on an unconnected dialog.
 */
#include "SteloxCameraControlDlg.h"

#include "Precondition.h"

namespace SteloxDemo {

SteloxCameraControlDlg::~SteloxCameraControlDlg()
{
  Disconnect();
}

void SteloxCameraControlDlg::Connect(Vantix2::Camera& camera)
{
  // Any earlier camera is released first, and bConnected becomes true only when the SDK returns
  // Ok.
  Disconnect();
  bConnected = m_dialog.Connect(&camera) == Vantix2::ErrorCode::Ok;
}

void SteloxCameraControlDlg::Disconnect()
{
  // The dialog is hidden only while connected, but it is always told to disconnect.
  if (bConnected)
    m_dialog.Hide();
  m_dialog.Disconnect();
  bConnected = false;
}

void SteloxCameraControlDlg::Show()
{
  STELOX_DEMO_REQUIRE(bConnected);
  if (!m_dialog.IsVisible())
    m_dialog.Show();
}

void SteloxCameraControlDlg::Hide()
{
  STELOX_DEMO_REQUIRE(bConnected);
  if (m_dialog.IsVisible())
    m_dialog.Hide();
}

void SteloxCameraControlDlg::ShowHide()
{
  STELOX_DEMO_REQUIRE(bConnected);
  if (m_dialog.IsVisible())
    m_dialog.Hide();
  else
    m_dialog.Show();
}

}  // namespace SteloxDemo
