Sub Main()
    Dim x
    x = (1 + 
End Sub
