Option Explicit
Const Pi As Double = 3.14159
Public Const Greeting = "hi"
Dim shared As Integer

Sub Main()
    Dim i As Integer, l As Long, s As Single, d As Double, c As Currency
    Dim t As String, b As Boolean, dt As Date, v As Variant, o As Object
    Debug.Print TypeName(i); TypeName(l); TypeName(s); TypeName(d); TypeName(c)
    Debug.Print TypeName(t); TypeName(b); TypeName(dt); TypeName(v); TypeName(o)
    i = 3.5: l = 2.5: Debug.Print i; l
    c = 1.23456: Debug.Print c
    b = "True": Debug.Print b
    t = 12: Debug.Print t & "!"
    dt = #2/29/2024#: Debug.Print dt; Year(dt); Month(dt); Day(dt)
    Debug.Print Pi * 2; Greeting
    Debug.Print o Is Nothing
    v = 32767: v = v + 1: Debug.Print TypeName(v); v
    shared = 5: Debug.Print shared
    i = 32767
    i = i + 1
End Sub
