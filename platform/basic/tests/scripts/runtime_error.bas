Sub Inner()
    Dim a As Integer
    a = 1
    a = a / 0
End Sub

Sub Main()
    Debug.Print "start"
    Inner
    Debug.Print "not reached"
End Sub
