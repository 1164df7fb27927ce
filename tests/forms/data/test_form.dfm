object TestForm: TTestForm
  Left = 120
  Top = 80
  Width = 400
  Height = 300
  Caption = 'Test form'
  Color = clWindow
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Probe1: TProbe
    Active = True
    Value = 7
    Buddy = Probe2
    Left = 62
    Top = 48
  end
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 100
    Height = 41
    Align = alTop
    BevelOuter = bvLowered
    Caption = 'Header'
    Font.Style = [fsBold]
    ParentFont = False
    TabOrder = 2
    object Button2: TButton
      Left = 8
      Top = 8
      Width = 60
      Height = 25
      Caption = 'Inner'
      TabOrder = 0
    end
  end
  object Button1: TButton
    Left = 161
    Top = 190
    Width = 75
    Height = 25
    Caption = 'Press Me!'
    TabOrder = 1
    OnClick = Button1Click
  end
  object Button3: TButton
    Left = 161
    Top = 220
    Width = 75
    Height = 25
    Caption = 'First'
    TabOrder = 0
  end
  object Probe2: TProbe
    Value = 9
    Buddy = TestForm
  end
end
